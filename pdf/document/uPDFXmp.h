#pragma once
// The XMP metadata packet kept in step with the information dictionary: one information
// entry's new value (or its removal) written into the packet's matching property, the rest
// of the packet left as it was (its namespaces, other properties, the xpacket wrapper and,
// where the size allows, its padding).
#include <optional>
#include <string>
#include <string_view>

struct TXmpEdit {
  enum class TState {
    Same,        // nothing to change: the key has no property, or removing what is not there
    Changed,     // Packet holds the new packet
    Unreadable,  // the packet cannot be read as XMP; Problem says why
  };
  TState State = TState::Same;
  std::string Packet;
  std::string Problem;
};

// True when the information key has a property in the packet (Title, Author, Subject,
// Keywords, Creator, Producer, CreationDate, ModDate).
bool XmpHoldsInfoKey(std::string_view key);

// The packet with the property of the information key set to value (UTF-8 text; a date as
// the PDF date text, written in ISO 8601), or removed when value is none. Title and Subject
// set the x-default item of dc:title and dc:description, Author the one item of dc:creator;
// ModDate sets xmp:ModifyDate and xmp:MetadataDate. A date that is no PDF date removes the
// property.
TXmpEdit EditXmpPacket(std::string_view packet, std::string_view infoKey, const std::optional<std::string>& value);
