// EditXmpPacket: one information entry written into the XMP packet's RDF. The packet is read
// and written with pugixml; only the root element is written anew and put back between the
// packet's own head and tail, so the xpacket wrapper and its padding keep their bytes.
#include "pdf/document/uPDFXmp.h"

#include <algorithm>
#include <optional>
#include <pugixml.hpp>
#include <sstream>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "pdf/syntax/uPDFExtra.h"

namespace {

constexpr std::string_view kRdfNs = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
constexpr std::string_view kDcNs = "http://purl.org/dc/elements/1.1/";
constexpr std::string_view kXmpNs = "http://ns.adobe.com/xap/1.0/";
constexpr std::string_view kPdfNs = "http://ns.adobe.com/pdf/1.3/";

// How a property holds its value: plain text, a date (ISO 8601), the x-default item of a
// language alternative, or the one item of an ordered array.
enum class TShape { Text, Date, Alt, Seq };

struct TProperty {
  std::string_view Ns;
  std::string_view Prefix;  // the usual prefix, used when the packet binds none to Ns
  std::string_view Local;
  TShape Shape;
};

struct TKeyProperties {
  std::string_view Key;
  std::vector<TProperty> Properties;
};

const std::vector<TKeyProperties>& KeyTable() {
  static const std::vector<TKeyProperties> table = {
      {"Title", {{kDcNs, "dc", "title", TShape::Alt}}},
      {"Author", {{kDcNs, "dc", "creator", TShape::Seq}}},
      {"Subject", {{kDcNs, "dc", "description", TShape::Alt}}},
      {"Keywords", {{kPdfNs, "pdf", "Keywords", TShape::Text}}},
      {"Creator", {{kXmpNs, "xmp", "CreatorTool", TShape::Text}}},
      {"Producer", {{kPdfNs, "pdf", "Producer", TShape::Text}}},
      {"CreationDate", {{kXmpNs, "xmp", "CreateDate", TShape::Date}}},
      {"ModDate", {{kXmpNs, "xmp", "ModifyDate", TShape::Date}, {kXmpNs, "xmp", "MetadataDate", TShape::Date}}},
  };
  return table;
}

const std::vector<TProperty>* PropertiesOf(std::string_view key) {
  for (const TKeyProperties& entry : KeyTable())
    if (entry.Key == key) return &entry.Properties;
  return nullptr;
}

std::string_view PrefixOf(std::string_view qname) {
  const size_t colon = qname.find(':');
  return colon == std::string_view::npos ? std::string_view() : qname.substr(0, colon);
}

std::string_view LocalOf(std::string_view qname) {
  const size_t colon = qname.find(':');
  return colon == std::string_view::npos ? qname : qname.substr(colon + 1);
}

std::string Qualified(std::string_view prefix, std::string_view local) {
  return prefix.empty() ? std::string(local) : std::string(prefix) + ":" + std::string(local);
}

// The namespaces bound where nodes are. The declarations of the elements that stay while the
// packet is edited (the RDF, the elements around it, the descriptions) are read once, so a
// packet with many attributes or properties is read in time linear in its size; those of
// other elements are read where they are. The nodes asked about lie a few levels under the
// document, so each walk up is short.
class TNamespaces {
 public:
  // The namespace the prefix is bound to at the node; none when it is unbound.
  const char* Of(pugi::xml_node node, std::string_view prefix) {
    const std::string key(prefix);
    const std::string declaration = key.empty() ? std::string("xmlns") : "xmlns:" + key;
    for (pugi::xml_node at = node; at; at = at.parent()) {
      if (at.type() != pugi::node_element) continue;
      if (auto kept = FKept.find(at.internal_object()); kept != FKept.end()) {
        if (auto found = kept->second.find(key); found != kept->second.end()) return found->second;
      } else if (const pugi::xml_attribute bound = at.attribute(declaration.c_str())) {
        return bound.value();
      }
    }
    return nullptr;
  }
  // Reads the element's declarations once from now on; it must stay while the packet is edited.
  void Keep(pugi::xml_node element) {
    auto [slot, made] = FKept.try_emplace(element.internal_object());
    if (!made) return;
    for (pugi::xml_attribute attribute : element.attributes()) {
      const std::string_view name = attribute.name();
      if (name == "xmlns") slot->second.try_emplace(std::string(), attribute.value());
      else if (name.rfind("xmlns:", 0) == 0) slot->second.try_emplace(std::string(name.substr(6)), attribute.value());
    }
  }
  // Binds the prefix on the element (one kept).
  void Declare(pugi::xml_node element, const std::string& prefix, std::string_view ns) {
    pugi::xml_attribute attribute = element.append_attribute(("xmlns:" + prefix).c_str());
    attribute.set_value(std::string(ns).c_str());
    Keep(element);
    FKept[element.internal_object()][prefix] = attribute.value();
  }

 private:
  std::unordered_map<const void*, std::unordered_map<std::string, const char*>> FKept;
};

bool IsElement(TNamespaces& names, pugi::xml_node node, std::string_view ns, std::string_view local) {
  if (node.type() != pugi::node_element || LocalOf(node.name()) != local) return false;
  const char* bound = names.Of(node, PrefixOf(node.name()));
  return bound && ns == bound;
}

// An attribute without a prefix has no namespace; xmlns declarations are no properties.
bool IsAttribute(TNamespaces& names, pugi::xml_node owner, pugi::xml_attribute attribute, std::string_view ns,
                 std::string_view local) {
  const std::string_view prefix = PrefixOf(attribute.name());
  if (prefix.empty() || prefix == "xmlns" || LocalOf(attribute.name()) != local) return false;
  const char* bound = names.Of(owner, prefix);
  return bound && ns == bound;
}

bool IsWhiteSpace(std::string_view text) {
  return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

bool IsWhiteSpaceText(pugi::xml_node node) {
  return node.type() == pugi::node_pcdata && IsWhiteSpace(node.value());
}

// The text without the characters XML 1.0 cannot hold (control characters other than tab,
// line feed and carriage return).
std::string XmlText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text)
    if (static_cast<unsigned char>(c) >= 0x20 || c == '\t' || c == '\n' || c == '\r') out.push_back(c);
  return out;
}

bool HoldsJustText(pugi::xml_node element, const std::string& text) {
  for (pugi::xml_node child : element.children())
    if (child.type() == pugi::node_element) return false;
  return element.child_value() == text;
}

void SetJustText(pugi::xml_node element, const std::string& text) {
  element.remove_children();
  element.append_child(pugi::node_pcdata).set_value(text.c_str());
}

// Removes the node and the white space that indents it.
void RemoveIndented(pugi::xml_node node) {
  pugi::xml_node parent = node.parent();
  if (pugi::xml_node before = node.previous_sibling(); before && IsWhiteSpaceText(before)) parent.remove_child(before);
  parent.remove_child(node);
}

pugi::xml_node FirstChildElement(TNamespaces& names, pugi::xml_node parent, std::string_view ns, std::string_view local) {
  for (pugi::xml_node child : parent.children())
    if (IsElement(names, child, ns, local)) return child;
  return {};
}

pugi::xml_node NewItem(pugi::xml_node array, pugi::xml_node before) {
  const std::string name = Qualified(PrefixOf(array.name()), "li");
  return before ? array.insert_child_before(name.c_str(), before) : array.append_child(name.c_str());
}

// Gives the property element the value in its shape; false when it already held it.
bool FillProperty(TNamespaces& names, pugi::xml_node element, TShape shape, const std::string& text, std::string_view rdfPrefix) {
  if (shape == TShape::Text || shape == TShape::Date) {
    if (HoldsJustText(element, text)) return false;
    SetJustText(element, text);
    return true;
  }
  const std::string_view arrayName = shape == TShape::Alt ? "Alt" : "Seq";
  pugi::xml_node array = FirstChildElement(names, element, kRdfNs, arrayName);
  if (!array) {
    element.remove_children();
    array = element.append_child(Qualified(rdfPrefix, arrayName).c_str());
  }
  if (shape == TShape::Alt) {
    // The x-default item takes the value; items in other languages stay.
    for (pugi::xml_node item : array.children()) {
      if (!IsElement(names, item, kRdfNs, "li") || std::string_view(item.attribute("xml:lang").value()) != "x-default")
        continue;
      if (HoldsJustText(item, text)) return false;
      SetJustText(item, text);
      return true;
    }
    pugi::xml_node item = NewItem(array, array.first_child());
    item.append_attribute("xml:lang").set_value("x-default");
    SetJustText(item, text);
    return true;
  }
  // The one author is the array's one item.
  std::vector<pugi::xml_node> items;
  for (pugi::xml_node item : array.children())
    if (item.type() == pugi::node_element) items.push_back(item);
  if (items.size() == 1 && IsElement(names, items[0], kRdfNs, "li") && HoldsJustText(items[0], text)) return false;
  array.remove_children();
  SetJustText(NewItem(array, {}), text);
  return true;
}

// An ASCII name without a colon (a letter or '_', then letters, digits, '_', '-', '.'),
// other than xmlns.
bool IsPlainPrefix(std::string_view prefix) {
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
  if (prefix.empty() || !letter(prefix[0]) || prefix == "xmlns") return false;
  return std::all_of(prefix.begin(), prefix.end(),
                     [&](char c) { return letter(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; });
}

// The prefix bound to the namespace where the node is, searching outward; none when unbound.
std::optional<std::string> PrefixBoundTo(TNamespaces& names, pugi::xml_node node, std::string_view ns) {
  for (pugi::xml_node at = node; at; at = at.parent()) {
    if (at.type() != pugi::node_element) continue;
    for (pugi::xml_attribute attribute : at.attributes()) {
      const std::string_view name = attribute.name();
      if (name.rfind("xmlns:", 0) == 0 && ns == attribute.value()) {
        const std::string prefix(name.substr(6));
        // Only a plain name is taken as a prefix for new properties; the usual prefix serves
        // where the packet binds the namespace under none.
        if (!IsPlainPrefix(prefix)) continue;
        const char* bound = names.Of(node, prefix);
        if (bound && ns == bound) return prefix;
      }
    }
  }
  return std::nullopt;
}

// The prefixes of the names in the element and under it (bound there or not): binding one of
// them on the element would give those names a namespace they do not have.
std::unordered_set<std::string> PrefixesUsed(pugi::xml_node element) {
  std::unordered_set<std::string> used;
  auto note = [&](const char* name) {
    const std::string_view prefix = PrefixOf(name);
    if (!prefix.empty()) used.emplace(prefix);
  };
  for (pugi::xml_node at = element; at;) {
    if (at.type() == pugi::node_element) {
      note(at.name());
      for (pugi::xml_attribute attribute : at.attributes()) note(attribute.name());
    }
    if (at.first_child()) {
      at = at.first_child();
      continue;
    }
    while (at && at != element && !at.next_sibling()) at = at.parent();
    if (!at || at == element) break;
    at = at.next_sibling();
  }
  return used;
}

// Adds the property (empty) to a description: one where its namespace is bound already, or the
// first, which then binds it under its usual prefix (or a free variant of it).
pugi::xml_node AddProperty(TNamespaces& names, pugi::xml_node rdf, const std::vector<pugi::xml_node>& descriptions,
                           const TProperty& property) {
  pugi::xml_node description;
  std::string prefix;
  for (pugi::xml_node candidate : descriptions) {
    if (std::optional<std::string> bound = PrefixBoundTo(names, candidate, property.Ns)) {
      description = candidate;
      prefix = *bound;
      break;
    }
  }
  const std::string_view rdfPrefix = PrefixOf(rdf.name());
  if (!description) {
    if (!descriptions.empty()) {
      description = descriptions.front();
    } else {
      pugi::xml_node last = rdf.last_child();
      const std::string name = Qualified(rdfPrefix, "Description");
      description = last && IsWhiteSpaceText(last) ? rdf.insert_child_before(name.c_str(), last)
                                                   : rdf.append_child(name.c_str());
      description.append_attribute(Qualified(rdfPrefix, "about").c_str()).set_value("");
    }
    prefix = std::string(property.Prefix);
    const std::unordered_set<std::string> used = PrefixesUsed(description);
    for (int i = 1; names.Of(description, prefix) || used.count(prefix); ++i)
      prefix = std::string(property.Prefix) + std::to_string(i);
    names.Declare(description, prefix, property.Ns);
  }
  // Indented as the description's first property is, before the white space that closes it.
  std::string indent;
  for (pugi::xml_node child : description.children()) {
    if (IsWhiteSpaceText(child)) {
      indent = child.value();
      break;
    }
  }
  const std::string name = Qualified(prefix, property.Local);
  pugi::xml_node last = description.last_child();
  pugi::xml_node element = last && IsWhiteSpaceText(last) ? description.insert_child_before(name.c_str(), last)
                                                           : description.append_child(name.c_str());
  if (!indent.empty()) description.insert_child_before(pugi::node_pcdata, element).set_value(indent.c_str());
  return element;
}

// Sets or removes one property in every description of the RDF; true when anything changed.
bool ApplyProperty(TNamespaces& names, pugi::xml_node rdf, const TProperty& property, const std::optional<std::string>& text) {
  std::vector<pugi::xml_node> descriptions;
  for (pugi::xml_node child : rdf.children()) {
    if (!IsElement(names, child, kRdfNs, "Description")) continue;
    names.Keep(child);
    descriptions.push_back(child);
  }
  const bool simple = property.Shape == TShape::Text || property.Shape == TShape::Date;
  const std::string_view rdfPrefix = PrefixOf(rdf.name());
  bool changed = false;
  bool placed = false;
  for (pugi::xml_node description : descriptions) {
    // The attribute form holds simple values only; a later copy of the property goes.
    for (pugi::xml_attribute attribute = description.first_attribute(); attribute;) {
      const pugi::xml_attribute next = attribute.next_attribute();
      if (IsAttribute(names, description, attribute, property.Ns, property.Local)) {
        if (text && simple && !placed) {
          if (*text != attribute.value()) {
            attribute.set_value(text->c_str());
            changed = true;
          }
          placed = true;
        } else {
          description.remove_attribute(attribute);
          changed = true;
        }
      }
      attribute = next;
    }
    for (pugi::xml_node child = description.first_child(); child;) {
      const pugi::xml_node next = child.next_sibling();
      if (IsElement(names, child, property.Ns, property.Local)) {
        if (text && !placed) {
          changed = FillProperty(names, child, property.Shape, *text, rdfPrefix) || changed;
          placed = true;
        } else {
          RemoveIndented(child);
          changed = true;
        }
      }
      child = next;
    }
  }
  if (text && !placed) {
    FillProperty(names, AddProperty(names, rdf, descriptions, property), property.Shape, *text, rdfPrefix);
    changed = true;
  }
  return changed;
}

// The RDF element: the document's root, or a child of the root (x:xmpmeta).
pugi::xml_node FindRdf(TNamespaces& names, const pugi::xml_document& document) {
  for (pugi::xml_node top : document.children()) {
    if (top.type() != pugi::node_element) continue;
    if (IsElement(names, top, kRdfNs, "RDF")) return top;
    if (pugi::xml_node rdf = FirstChildElement(names, top, kRdfNs, "RDF")) return rdf;
  }
  return {};
}

// Where the root element's text lies in the packet: [start, end); false when it cannot be told.
bool RootSpan(std::string_view packet, pugi::xml_node root, size_t& start, size_t& end) {
  const ptrdiff_t nameAt = root.offset_debug();
  const std::string name = root.name();
  if (nameAt < 1 || static_cast<size_t>(nameAt) > packet.size()) return false;
  start = static_cast<size_t>(nameAt) - 1;
  if (packet.compare(start, name.size() + 1, "<" + name) != 0) return false;
  // The closing tag is the last one before what follows the root (a comment there may hold
  // the same text).
  size_t limit = std::string_view::npos;
  if (const pugi::xml_node next = root.next_sibling(); next && next.offset_debug() > nameAt)
    limit = static_cast<size_t>(next.offset_debug());
  const size_t close = packet.rfind("</" + name, limit);
  if (close == std::string_view::npos || close <= start) return false;
  end = packet.find('>', close);
  if (end == std::string_view::npos) return false;
  ++end;
  return true;
}

// The tail after the root with its padding (the white space before the closing xpacket
// instruction) shortened or lengthened by delta bytes where it can be, so the packet keeps
// its size.
std::string Repadded(std::string tail, ptrdiff_t delta) {
  const size_t close = tail.find("<?xpacket end");
  if (close == std::string::npos || close < 2 || !IsWhiteSpace(std::string_view(tail).substr(0, close))) return tail;
  // The padding's last character (its line end) stays.
  const size_t at = close - 1;
  if (delta > 0) {
    const size_t cut = std::min(static_cast<size_t>(delta), close - 1);
    tail.erase(at - cut, cut);
  } else if (delta < 0) {
    tail.insert(at, static_cast<size_t>(-delta), ' ');
  }
  return tail;
}

TXmpEdit Unreadable(std::string problem) {
  TXmpEdit edit;
  edit.State = TXmpEdit::TState::Unreadable;
  edit.Problem = std::move(problem);
  return edit;
}

}  // namespace

bool XmpHoldsInfoKey(std::string_view key) { return PropertiesOf(key) != nullptr; }

TXmpEdit EditXmpPacket(std::string_view packet, std::string_view infoKey, const std::optional<std::string>& value) {
  const std::vector<TProperty>* properties = PropertiesOf(infoKey);
  if (!properties) return {};
  // Line ends, and white space in attribute values, are kept as they are.
  constexpr unsigned kOptions = pugi::parse_pi | pugi::parse_comments | pugi::parse_declaration |
                                pugi::parse_doctype | pugi::parse_ws_pcdata | pugi::parse_escapes | pugi::parse_cdata;
  // XML holds no NUL character (the parser would take one for the end of the text).
  if (packet.find('\0') != std::string_view::npos) return Unreadable("it holds a NUL byte, which XML cannot");
  pugi::xml_document document;
  const pugi::xml_parse_result parsed = document.load_buffer(packet.data(), packet.size(), kOptions);
  if (!parsed) return Unreadable(std::string("it is not well-formed XML (") + parsed.description() + ")");
  if (parsed.encoding != pugi::encoding_utf8) return Unreadable("it is not UTF-8");
  TNamespaces names;
  const pugi::xml_node rdf = FindRdf(names, document);
  if (!rdf) return Unreadable("it holds no RDF");
  for (pugi::xml_node around = rdf; around.type() == pugi::node_element; around = around.parent()) names.Keep(around);

  std::optional<std::string> text;
  bool changed = false;
  for (const TProperty& property : *properties) {
    text.reset();
    if (value) {
      std::string written = property.Shape == TShape::Date ? PdfDateToIso8601(*value) : XmlText(*value);
      // A date that is no PDF date leaves no stale date behind.
      if (property.Shape != TShape::Date || !written.empty()) text = std::move(written);
    }
    changed = ApplyProperty(names, rdf, property, text) || changed;
  }
  if (!changed) return {};

  TXmpEdit edit;
  edit.State = TXmpEdit::TState::Changed;
  pugi::xml_node root = rdf;
  while (root.parent() && root.parent().type() != pugi::node_document) root = root.parent();
  size_t start = 0;
  size_t end = 0;
  std::ostringstream out;
  if (RootSpan(packet, root, start, end)) {
    root.print(out, "", pugi::format_raw, pugi::encoding_utf8);
    const std::string written = out.str();
    const ptrdiff_t delta = static_cast<ptrdiff_t>(written.size()) - static_cast<ptrdiff_t>(end - start);
    edit.Packet = std::string(packet.substr(0, start)) + written + Repadded(std::string(packet.substr(end)), delta);
  } else {
    document.save(out, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    edit.Packet = out.str();
  }
  return edit;
}
