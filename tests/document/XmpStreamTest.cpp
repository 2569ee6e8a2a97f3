// The catalog's metadata stream after an information edit: its packet holds the new value and
// its dictionary describes the data it now holds.
#include <gtest/gtest.h>

#include <string>

#include "DocTestPdf.h"
#include "pdf/document/uPDFDocument.h"
#include "pdf/filters/uPDFFlate.h"

namespace {

const std::string kPacket =
    "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
    "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
    "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Old Title</rdf:li></rdf:Alt></dc:title>"
    "</rdf:Description></rdf:RDF></x:xmpmeta>\n<?xpacket end=\"w\"?>";

// The packet as one row under the PNG predictors (its filter byte 0, None), Flate-compressed,
// with the parameters under the key given (/DecodeParms, or its older spelling /DP).
std::string PredictedMetadataFile(const std::string& parmsKey) {
  const std::string data = CompressFlate(std::string(1, '\0') + kPacket);
  doctest_pdf::TTestPdf pdf;
  pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R /Metadata 4 0 R >>")
      .Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
      .Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>")
      .Obj(4, "<< /Type /Metadata /Subtype /XML /Filter /FlateDecode /" + parmsKey + " << /Predictor 12 /Columns " +
              std::to_string(kPacket.size()) + " >> /Length " + std::to_string(data.size()) + " >>\nstream\n" +
              data + "\nendstream")
      .Obj(5, "<< /Title (Old Title) >>");
  return pdf.Finish("/Root 1 0 R /Info 5 0 R");
}

class XmpStreamParameters : public ::testing::TestWithParam<const char*> {};

TEST_P(XmpStreamParameters, NewPacketLosesTheOldDecodeParameters) {
  auto doc = doctest_pdf::Load(PredictedMetadataFile(GetParam()));
  ASSERT_TRUE(doc);
  const TPDFStream* before = As<TPDFStream>(doc->GetLoadedValue(doc->Objects.Find(4)));
  ASSERT_TRUE(before);
  ASSERT_EQ(before->GetDecoded(), kPacket);  // the fixture's predictor is read
  doc->WriteInfoBytes("Title", "New Title");
  const TPDFStream* after = As<TPDFStream>(doc->GetLoadedValue(doc->Objects.Find(4)));
  ASSERT_TRUE(after);
  EXPECT_EQ(after->Dictionary->IndexOf("DecodeParms"), -1);
  EXPECT_EQ(after->Dictionary->IndexOf("DP"), -1);
  const std::string packet = after->GetDecoded();
  EXPECT_EQ(packet.rfind("<?xpacket begin=", 0), 0u) << packet;
  EXPECT_NE(packet.find(">New Title</rdf:li>"), std::string::npos) << packet;
}

INSTANTIATE_TEST_SUITE_P(Keys, XmpStreamParameters, ::testing::Values("DecodeParms", "DP"));

}  // namespace
