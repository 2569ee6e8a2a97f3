// The XMP packet edited for one information entry: the property set or removed, the rest of
// the packet as it was.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "pdf/document/uPDFXmp.h"

namespace {

// The opening processing instruction. The parameterised test requires the edited packet to begin
// with exactly these bytes, which it checks with rfind at position 0.
const std::string kHead = "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n";
// A run of 200 spaces ahead of the end instruction. The test requires the edited packet to keep
// the size of Packet(), so any length an edit adds or removes has to be balanced in this
// whitespace.
const std::string kPadding = std::string(200, ' ') + "\n";
const std::string kTail = "\n" + kPadding + "<?xpacket end=\"w\"?>";

// A packet as writers make it: properties as elements and as attributes, a namespace of its
// own (ex:) and a comment.
std::string Packet() {
  // Built anew on each call, so every row and the size comparison start from the same text.
  // CreatorTool sits in an attribute of rdf:Description, while the other properties are child
  // elements. The title carries a second language alternative that a new title must leave in
  // place.
  return kHead +
         "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
         " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
         "  <rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\"\n"
         "    xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\"\n"
         "    xmlns:ex=\"http://example.org/ns/\" xmp:CreatorTool=\"Old Tool\">\n"
         "   <dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Old Title</rdf:li>"
         "<rdf:li xml:lang=\"de\">Alter Titel</rdf:li></rdf:Alt></dc:title>\n"
         "   <dc:creator><rdf:Seq><rdf:li>Old Author</rdf:li></rdf:Seq></dc:creator>\n"
         "   <pdf:Producer>Old Producer</pdf:Producer>\n"
         "   <xmp:ModifyDate>2001-02-03T04:05:06Z</xmp:ModifyDate>\n"
         "   <!-- kept -->\n"
         "   <ex:Other>kept &amp; intact</ex:Other>\n"
         "  </rdf:Description>\n"
         " </rdf:RDF>\n"
         "</x:xmpmeta>" +
         kTail;
}

// One row of the parameterised test. Key is the information entry edited, and Value is the new
// text, or std::nullopt to remove the property. Present lists substrings the edited packet must
// contain, and Absent lists those it must not.
struct TCase {
  const char* Name;
  const char* Key;
  std::optional<std::string> Value;
  std::vector<std::string> Present;
  std::vector<std::string> Absent;
};

class XmpPacketEdit : public ::testing::TestWithParam<TCase> {};

// Every row runs the same checks: the edit reports Changed, and the row's substrings are or are
// not found. The wrapper, the foreign namespace, its property and the comment must all survive,
// and the size must be kept. Editing the result again with the same key and value must report
// Same.
TEST_P(XmpPacketEdit, WritesThePropertyAndKeepsTheRest) {
  const TCase& c = GetParam();
  const TXmpEdit edit = EditXmpPacket(Packet(), c.Key, c.Value);
  // The checks below read edit.Packet, so the test stops here on any other state and prints
  // Problem as the reason.
  ASSERT_EQ(edit.State, TXmpEdit::TState::Changed) << edit.Problem;
  for (const std::string& text : c.Present) EXPECT_NE(edit.Packet.find(text), std::string::npos) << text << "\n" << edit.Packet;
  for (const std::string& text : c.Absent) EXPECT_EQ(edit.Packet.find(text), std::string::npos) << text << "\n" << edit.Packet;
  // The wrapper, the other namespace and its property, the comment.
  EXPECT_EQ(edit.Packet.rfind(kHead, 0), 0u);
  // 19 is the length of the end instruction that closes kTail; the packet must still end with it.
  EXPECT_EQ(edit.Packet.substr(edit.Packet.size() - 19), "<?xpacket end=\"w\"?>");
  // The ex: namespace has no information entry mapped to it. Its binding, its element with the
  // &amp; entity still escaped, and the comment must all come through as they were.
  EXPECT_NE(edit.Packet.find("xmlns:ex=\"http://example.org/ns/\""), std::string::npos);
  EXPECT_NE(edit.Packet.find("<ex:Other>kept &amp; intact</ex:Other>"), std::string::npos);
  EXPECT_NE(edit.Packet.find("<!-- kept -->"), std::string::npos);
  // The padding takes up the difference in size.
  EXPECT_EQ(edit.Packet.size(), Packet().size());
  // Editing again with the same value changes nothing.
  EXPECT_EQ(EditXmpPacket(edit.Packet, c.Key, c.Value).State, TXmpEdit::TState::Same);
}

// The last lambda turns row names into test names, so names stay letters only. Dates go from PDF
// form to XMP form: D:20240506070809+02'00' becomes 2024-05-06T07:08:09+02:00, written as both
// ModifyDate and MetadataDate. D:19990102 becomes 1999-01-02T00:00:00, with the time zero-filled
// and no offset. Removal rows check that a neighbouring property remains. The control-character
// literal is split after \x01, so b is not read as a further hex digit. The \x01 byte is dropped
// while the tab is kept.
INSTANTIATE_TEST_SUITE_P(
    Fields, XmpPacketEdit,
    ::testing::Values(
        TCase{"TitleSet", "Title", "New <Title> \xD0\x9F\xD1\x80\xD0\xB8",
              {"<rdf:li xml:lang=\"x-default\">New &lt;Title&gt; \xD0\x9F\xD1\x80\xD0\xB8</rdf:li>",
               "<rdf:li xml:lang=\"de\">Alter Titel</rdf:li>"},
              {"Old Title"}},
        TCase{"TitleRemoved", "Title", std::nullopt, {"<dc:creator>"}, {"dc:title", "Old Title", "Alter Titel"}},
        TCase{"AuthorSet", "Author", "A. N. Author",
              {"<dc:creator><rdf:Seq><rdf:li>A. N. Author</rdf:li></rdf:Seq></dc:creator>"}, {"Old Author"}},
        TCase{"AuthorRemoved", "Author", std::nullopt, {"<dc:title>"}, {"dc:creator", "Old Author"}},
        TCase{"SubjectAdded", "Subject", "About it",
              {"<dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">About it</rdf:li></rdf:Alt></dc:description>"},
              {}},
        TCase{"KeywordsAdded", "Keywords", "one, two", {"<pdf:Keywords>one, two</pdf:Keywords>"}, {}},
        TCase{"ToolSetInItsAttribute", "Creator", "New Tool", {"xmp:CreatorTool=\"New Tool\""}, {"Old Tool"}},
        TCase{"ToolRemovedFromItsAttribute", "Creator", std::nullopt, {"<dc:title>"}, {"CreatorTool", "Old Tool"}},
        TCase{"ProducerSet", "Producer", "New Producer", {"<pdf:Producer>New Producer</pdf:Producer>"},
              {"Old Producer"}},
        TCase{"ProducerRemoved", "Producer", std::nullopt, {"<dc:title>"}, {"Producer"}},
        TCase{"ModDateSetsBothDates", "ModDate", "D:20240506070809+02'00'",
              {"<xmp:ModifyDate>2024-05-06T07:08:09+02:00</xmp:ModifyDate>",
               "<xmp:MetadataDate>2024-05-06T07:08:09+02:00</xmp:MetadataDate>"},
              {"2001-02-03"}},
        TCase{"ModDateRemoved", "ModDate", std::nullopt, {"<dc:title>"}, {"ModifyDate", "2001-02-03"}},
        TCase{"CreationDateSet", "CreationDate", "D:19990102", {"<xmp:CreateDate>1999-01-02T00:00:00</xmp:CreateDate>"},
              {}},
        TCase{"ControlCharactersLeftOut", "Keywords", std::string("a\x01" "b\tc"), {"<pdf:Keywords>ab\tc</pdf:Keywords>"},
              {"\x01"}}),
    [](const ::testing::TestParamInfo<TCase>& row) { return std::string(row.param.Name); });

// Each call must report Same. Removing Keywords that the packet lacks is one case. Setting
// Trapped, a key the expected result shows writes nothing, is another. Giving Title its present
// x-default value is the third, even though a de alternative also exists.
TEST(XmpPacket, RemovingWhatIsNotThereChangesNothing) {
  EXPECT_EQ(EditXmpPacket(Packet(), "Keywords", std::nullopt).State, TXmpEdit::TState::Same);
  EXPECT_EQ(EditXmpPacket(Packet(), "Trapped", "True").State, TXmpEdit::TState::Same);
  EXPECT_EQ(EditXmpPacket(Packet(), "Title", "Old Title").State, TXmpEdit::TState::Same);
}

// This packet writes the RDF namespace under the prefix r and binds pdf to an unrelated URI. The
// expected title shows new Alt and li elements taking the packet's own r: prefix, while dc is
// bound afresh on the Description.
TEST(XmpPacket, BindsTheNamespaceOfANewProperty) {
  const std::string packet =
      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><r:RDF xmlns:r=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
      "<r:Description r:about=\"\" xmlns:pdf=\"http://example.org/not-pdf/\"><pdf:Producer>other</pdf:Producer>"
      "</r:Description></r:RDF></x:xmpmeta>";
  const TXmpEdit edit = EditXmpPacket(packet, "Title", "T");
  ASSERT_EQ(edit.State, TXmpEdit::TState::Changed);
  EXPECT_NE(edit.Packet.find("xmlns:dc=\"http://purl.org/dc/elements/1.1/\""), std::string::npos) << edit.Packet;
  EXPECT_NE(edit.Packet.find("<dc:title><r:Alt><r:li xml:lang=\"x-default\">T</r:li></r:Alt></dc:title>"),
            std::string::npos)
      << edit.Packet;
  // A prefix bound to another namespace is not taken over.
  const TXmpEdit producer = EditXmpPacket(packet, "Producer", "P");
  ASSERT_EQ(producer.State, TXmpEdit::TState::Changed);
  EXPECT_NE(producer.Packet.find("<pdf:Producer>other</pdf:Producer>"), std::string::npos) << producer.Packet;
  // Because pdf already names another namespace, the PDF namespace is bound as pdf1, the first
  // numbered variant. The old pdf:Producer element stays as it was.
  EXPECT_NE(producer.Packet.find("xmlns:pdf1=\"http://ns.adobe.com/pdf/1.3/\""), std::string::npos) << producer.Packet;
  EXPECT_NE(producer.Packet.find("<pdf1:Producer>P</pdf1:Producer>"), std::string::npos) << producer.Packet;
  // Two properties of one namespace bind it once.
  const TXmpEdit dates = EditXmpPacket(packet, "ModDate", "D:20240102030405Z");
  ASSERT_EQ(dates.State, TXmpEdit::TState::Changed);
  const std::string binding = "xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"";
  ASSERT_NE(dates.Packet.find(binding), std::string::npos) << dates.Packet;
  // Searching again from one past the first match finds a second copy of the binding if there is
  // one; npos means exactly one.
  EXPECT_EQ(dates.Packet.find(binding, dates.Packet.find(binding) + 1), std::string::npos) << dates.Packet;
  EXPECT_EQ(dates.Packet.find("xmlns:xmp1"), std::string::npos) << dates.Packet;
  EXPECT_NE(dates.Packet.find("<xmp:MetadataDate>2024-01-02T03:04:05Z</xmp:MetadataDate>"), std::string::npos)
      << dates.Packet;
}

// The text after the root holds a comment that itself contains </x:xmpmeta>. The insertion point
// must therefore be the real closing tag, not the last place that text appears. The expected
// string puts the new property before the real end tags, followed by the tail's comment. The
// self-closing Description becomes a start and end tag to hold the child. There is no padding, so
// this packet grows.
TEST(XmpPacket, KeepsWhatFollowsTheRootAsItWas) {
  const std::string tail = "\n<!-- </x:xmpmeta> -->\n  \n<?xpacket end=\"r\"?>";
  const std::string packet =
      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
      "<rdf:Description rdf:about=\"\"/></rdf:RDF></x:xmpmeta>" +
      tail;
  const TXmpEdit edit = EditXmpPacket(packet, "Keywords", "k");
  ASSERT_EQ(edit.State, TXmpEdit::TState::Changed);
  EXPECT_NE(edit.Packet.find("<pdf:Keywords>k</pdf:Keywords></rdf:Description></rdf:RDF></x:xmpmeta>\n<!-- "),
            std::string::npos)
      << edit.Packet;
  // The second edit must recognise the property the first one wrote and report Same.
  EXPECT_EQ(EditXmpPacket(edit.Packet, "Keywords", "k").State, TXmpEdit::TState::Same);
}

TEST(XmpPacket, LeavesNamesOfAnUnboundPrefixWithoutANamespace) {
  // dc: is used but never bound: binding it for the new title would make the stray element a
  // title too.
  const std::string packet =
      "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\">"
      "<dc:title>stray</dc:title></rdf:Description></rdf:RDF>";
  const TXmpEdit edit = EditXmpPacket(packet, "Title", "T");
  ASSERT_EQ(edit.State, TXmpEdit::TState::Changed);
  EXPECT_EQ(edit.Packet.find("xmlns:dc="), std::string::npos) << edit.Packet;
  // The new title goes under dc1, the first numbered variant. The re-edit below must recognise
  // dc1:title as the title, not the stray dc:title.
  EXPECT_NE(edit.Packet.find("xmlns:dc1=\"http://purl.org/dc/elements/1.1/\""), std::string::npos) << edit.Packet;
  EXPECT_NE(edit.Packet.find("<dc:title>stray</dc:title>"), std::string::npos) << edit.Packet;
  EXPECT_EQ(EditXmpPacket(edit.Packet, "Title", "T").State, TXmpEdit::TState::Same);

  // A declaration of a name with a colon binds no prefix to use.
  const std::string doubled =
      "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\" "
      "xmlns:xmlns:dc=\"http://purl.org/dc/elements/1.1/\"/></rdf:RDF>";
  // With xmlns:xmlns:dc counting as no binding, dc is neither bound nor used, so the new creator
  // takes the plain dc prefix.
  const TXmpEdit author = EditXmpPacket(doubled, "Author", "A");
  ASSERT_EQ(author.State, TXmpEdit::TState::Changed);
  EXPECT_NE(author.Packet.find("<dc:creator><rdf:Seq><rdf:li>A</rdf:li></rdf:Seq></dc:creator>"), std::string::npos)
      << author.Packet;
  EXPECT_EQ(EditXmpPacket(author.Packet, "Author", "A").State, TXmpEdit::TState::Same);
}

// The test times nothing itself; a search that re-scans the packet for every variant would show
// only as a slow run.
TEST(XmpPacket, FindsAFreePrefixAmongManyTakenOnesInLinearTime) {
  // dc, dc1, ... dc59999 all in use (unbound): the new title's prefix is the next variant. The
  // names are gathered once, not searched again for every variant tried.
  constexpr int kTaken = 60000;
  std::string packet =
      "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\"><dc:a/>";
  // Starts at 1 because the plain dc prefix is already taken by the dc:a element above, giving dc,
  // dc1 up to dc59999.
  for (int i = 1; i < kTaken; ++i) packet += "<dc" + std::to_string(i) + ":a/>";
  packet += "</rdf:Description></rdf:RDF>";
  const TXmpEdit edit = EditXmpPacket(packet, "Title", "T");
  ASSERT_EQ(edit.State, TXmpEdit::TState::Changed);
  // dc60000 is the first variant not in use.
  const std::string prefix = "dc" + std::to_string(kTaken);
  EXPECT_NE(edit.Packet.find("xmlns:" + prefix + "=\"http://purl.org/dc/elements/1.1/\""), std::string::npos);
  EXPECT_NE(edit.Packet.find("<" + prefix + ":title>"), std::string::npos);
}

TEST(XmpPacket, MakesADescriptionWhenThereIsNone) {
  // Only a newline lies between the RDF tags. With no Description to hold the property, the edit
  // must add one and carry the pdf binding on it.
  const std::string packet = "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n</rdf:RDF>";
  const TXmpEdit edit = EditXmpPacket(packet, "Keywords", "k");
  ASSERT_EQ(edit.State, TXmpEdit::TState::Changed);
  EXPECT_NE(edit.Packet.find("<rdf:Description rdf:about=\"\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\">"
                             "<pdf:Keywords>k</pdf:Keywords></rdf:Description>"),
            std::string::npos)
      << edit.Packet;
}

// Packet is a std::string rather than a C string, so a row can hold NUL bytes.
struct TBadCase {
  const char* Name;
  std::string Packet;
};

class XmpPacketUnreadable : public ::testing::TestWithParam<TBadCase> {};

// Every row gets the same Title edit. An unreadable packet must give state Unreadable, a non-empty
// Problem and an empty Packet.
TEST_P(XmpPacketUnreadable, IsLeftAloneWithAReason) {
  const TXmpEdit edit = EditXmpPacket(GetParam().Packet, "Title", "T");
  EXPECT_EQ(edit.State, TXmpEdit::TState::Unreadable);
  EXPECT_FALSE(edit.Problem.empty());
  EXPECT_TRUE(edit.Packet.empty());
}

// The rows cover a root that never closes, crossed tags, a packet without rdf:RDF, and an RDF
// element whose rdf prefix is bound to another URI. They also cover an empty input, a NUL byte
// after the root, and a ten-byte input with NULs inside. The NUL row makes its byte with
// std::string(1, '\0') because a literal would end there. The last row passes its length of 10 for
// the same reason.
INSTANTIATE_TEST_SUITE_P(
    Packets, XmpPacketUnreadable,
    ::testing::Values(TBadCase{"Unclosed", kHead + "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF>"},
                      TBadCase{"MismatchedTags", "<a><b></a></b>"},
                      TBadCase{"NoRdf", "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><other/></x:xmpmeta>"},
                      TBadCase{"RdfOfAnotherNamespace", "<rdf:RDF xmlns:rdf=\"http://example.org/\"/>"},
                      TBadCase{"Empty", ""},
                      TBadCase{"NulAfterTheRoot", "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"/>" +
                                                      std::string(1, '\0') + "</rdf:RDF>"}, TBadCase{"Utf16", std::string("\xFF\xFE<\0a\0/\0>\0", 10)}),
    [](const ::testing::TestParamInfo<TBadCase>& row) { return std::string(row.param.Name); });

}  // namespace
