/*
 * Checks the pool that owns every parsed or built value, and the containers built on it. The
 * pool's slot growth, its Recycle, Clear and Dispose rules and its shared key names come first;
 * then the editing, lookup and renumbering calls of dictionaries, arrays, references and streams;
 * then rectangle and number reading. Each test makes its own TPDFStructure, and the containers it
 * builds register their parts in that structure. So Count() tells which values are still held, and
 * GetObject(i) returns them in order.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "pdf/filters/uPDFFlate.h"
#include "pdf/syntax/uPDFStructure.h"

namespace {

// The first value makes 1000 slots. After that the pool grows only when fewer than 100 are free,
// and then it grows to the used count plus 1000: with 901 used and 99 free, the 902nd value brings
// the slots to 901 + 1000 = 1901.
TEST(Pool, GrowsInStepsOfAThousandWhenFewerThanHundredSlotsAreFree) {
  TPDFStructure s;
  EXPECT_EQ(s.SlotCount(), 0);
  s.NewNull();
  EXPECT_EQ(s.SlotCount(), 1000);
  for (int i = 2; i <= 901; ++i) s.NewNull();
  EXPECT_EQ(s.SlotCount(), 1000);
  s.NewNull();  // the 902nd finds only 99 free slots
  EXPECT_EQ(s.SlotCount(), 1901);
  EXPECT_EQ(s.Count(), 902);
  EXPECT_EQ(s.GetObject(901)->Kind(), TPDFKind::Null);
  // GetObject goes by Count, not by slots: index 902 is a slot but holds no value, so it gives
  // nullptr, as do 1901 and -1.
  EXPECT_EQ(s.GetObject(902), nullptr);
  EXPECT_EQ(s.GetObject(1901), nullptr);
  EXPECT_EQ(s.GetObject(-1), nullptr);
  // Clear drops the slots as well as the values, unlike Recycle in the next test.
  s.Clear();
  EXPECT_EQ(s.Count(), 0);
  EXPECT_EQ(s.SlotCount(), 0);
}

// Values made in the memory of recycled ones start as new values: nothing of the old
// value (entries, items, text, a number's source text, a shared name) shows through.
TEST(Pool, ValuesMadeAfterRecycleAreNew) {
  TPDFStructure s;
  // The first text holds every kind whose leftover state could leak into a reused place: numbers
  // with kept source text (1.50, +2), literal and hex strings, a reference, a boolean, null and
  // the listed key /Type.
  const std::string first = "<< /Type /Page /Rect [ 1.50 +2 3 4 ] /T (old) /N <41> /R 7 0 R /B true /Z null >>";
  const std::string second = "<< /A [ 5 ] /Type (x) /N 6 >>";
  // Three rounds, so each round's values land in memory already reused by the round before.
  for (int round = 0; round < 3; ++round) {
    ASSERT_NE(s.Parse(first), nullptr);
    // Recycle empties the registry (Count 0) but keeps the memory for the next values.
    s.Recycle();
    EXPECT_EQ(s.Count(), 0);
    TPDFObject* value = s.Parse(second);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->ToText(), "<<\n/A [ 5 ]\n/Type (x)\n/N 6\n>>\n");
    EXPECT_EQ(s.NewNumeric(2)->ToText(), "2");
    // /Type is a shared key name, so this checks that the shared-name table was reset along with
    // the values.
    EXPECT_EQ(s.NewName("Type")->ToText(), "/Type");
    EXPECT_EQ(s.NewDictionary()->ToText(), "<<\n>>\n");
    s.Recycle();
  }
}

// Dispose removes a value only when no container holds it and it belongs to this structure. Here
// the held number stays, the loose one goes (3 to 2), and the others keep indices 0 and 1.
TEST(Pool, DisposeFreesOnlyWhatNothingHolds) {
  TPDFStructure s;
  TPDFNumeric* held = s.NewNumeric(1);
  TPDFArray* array = s.NewArrayOf({held});
  TPDFNumeric* loose = s.NewNumeric(2);
  ASSERT_EQ(s.Count(), 3);

  s.Dispose(held);
  EXPECT_EQ(s.Count(), 3);
  s.Dispose(loose);
  EXPECT_EQ(s.Count(), 2);
  EXPECT_EQ(s.GetObject(0), held);
  EXPECT_EQ(s.GetObject(1), array);

  TPDFStructure other;
  // A value from another structure is ignored here and stays counted in its own.
  s.Dispose(other.NewNull());  // not registered here
  EXPECT_EQ(s.Count(), 2);
  EXPECT_EQ(other.Count(), 1);

  // KeyName registers a shared name (count 3), and Dispose leaves shared names in place.
  TPDFName* key = s.KeyName("Type");
  s.Dispose(key);  // shared names stay
  EXPECT_EQ(s.Count(), 3);
}

// Releasing an unheld dictionary removes exactly one registration, its own. The number, array and
// null it held stay counted.
TEST(Pool, ReleasingAContainerFreesItButKeepsItsParts) {
  TPDFStructure s;
  TPDFDictionary* d = s.NewDictionary();
  d->SetValue("A", s.NewNumeric(1));
  d->SetValue("B", s.NewArrayOf({s.NewNull()}));
  const int32_t parts = s.Count() - 1;
  d->Release();
  EXPECT_EQ(s.Count(), parts);
  for (int32_t i = 0; i < s.Count(); ++i) EXPECT_NE(s.GetObject(i), d);

  // A dictionary that sits in an array is not freed by its own release.
  TPDFDictionary* inner = s.NewDictionary();
  // The array now holds inner, so the Release below changes nothing.
  s.NewArrayOf({inner});
  const int32_t before = s.Count();
  inner->Release();
  EXPECT_EQ(s.Count(), before);
}

// A held stream must survive Release, and so must its dictionary, which NewStream filled with
// /Length 3.
TEST(Pool, StreamKeepsItsDictionaryUntilReplaced) {
  TPDFStructure s;
  TPDFStream* stream = s.NewStream("abc");
  TPDFArray* holder = s.NewArrayOf({stream});
  stream->Release();  // held by the array: neither the stream nor its dictionary may go
  EXPECT_EQ(stream->Dictionary->GetInteger("Length", -1), 3);
  EXPECT_EQ(holder->GetItem(0), stream);

  TPDFDictionary* old = stream->Dictionary;
  const int32_t before = s.Count();
  // Passing the current dictionary or nullptr leaves the dictionary as it is.
  stream->SetDictionary(old);  // the same one again changes nothing
  EXPECT_EQ(s.Count(), before);
  stream->SetDictionary(nullptr);
  EXPECT_EQ(stream->Dictionary, old);
  TPDFDictionary* fresh = s.NewDictionary();
  // The fresh dictionary was registered before this call and the old one is freed by it, so the
  // count ends where it began.
  stream->SetDictionary(fresh);
  EXPECT_EQ(stream->Dictionary, fresh);
  EXPECT_EQ(s.Count(), before);  // one new, the old one freed
  // The fresh dictionary has no /Length, and SetDictionary adds none: the print is the empty
  // dictionary, then stream, the data, and endstream.
  EXPECT_EQ(stream->ToText(), "<<\n>>\nstream\nabc\nendstream");
}

// "Type" is on the shared list, so both dictionaries use one key object. "Custom" is not, so each
// dictionary gets its own key object, yet both are still flagged Shared.
TEST(SharedNames, ListedKeysShareOneObjectOthersAreNewButMarked) {
  TPDFStructure s;
  TPDFDictionary* a = s.NewDictionary();
  TPDFDictionary* b = s.NewDictionary();
  a->SetValue("Type", s.NewName("Page"));
  b->SetValue("Type", s.NewName("Pages"));
  EXPECT_EQ(a->GetEntry(0).Key, b->GetEntry(0).Key);
  EXPECT_TRUE(a->GetEntry(0).Key->Shared);

  a->SetValue("Custom", s.NewNull());
  b->SetValue("Custom", s.NewNull());
  EXPECT_NE(a->GetEntry(1).Key, b->GetEntry(1).Key);
  EXPECT_TRUE(a->GetEntry(1).Key->Shared);
  EXPECT_TRUE(b->GetEntry(1).Key->Shared);

  // A listed name made earlier by other means becomes the shared one.
  TPDFStructure t;
  // NewName made "Length" as an ordinary name first. KeyName then adopts that same object and
  // flags it Shared, and later KeyName and FindName calls return it.
  TPDFName* parsed = t.NewName("Length");
  EXPECT_EQ(t.KeyName("Length"), parsed);
  EXPECT_TRUE(parsed->Shared);
  EXPECT_EQ(t.KeyName("Length"), parsed);
  EXPECT_EQ(t.FindName("Length"), parsed);
  EXPECT_EQ(t.FindName("Nothing"), nullptr);

  // Clearing the structure forgets the shared names with everything else.
  t.Clear();
  // After Clear, KeyName builds a new name, and it is the only registered value.
  TPDFName* fresh = t.KeyName("Length");
  EXPECT_EQ(t.Count(), 1);
  EXPECT_EQ(t.GetObject(0), fresh);
  EXPECT_EQ(fresh->Value, "Length");
}

// A text counts as listed if it occurs anywhere inside the list, so a piece spanning the list's
// separators passes. Case matters, and the empty text is refused even though it occurs in any
// text.
TEST(SharedNames, MembershipIsASubstringTestOnTheList) {
  const struct {
    const char* Text;
    bool Listed;
  } cases[] = {{"Type", true},      {"MediaBox", true}, {"Zelk", true}, {"XYZ", true},
               {"type", false},     {"Typ", false},     {"", false},    {"Kids", false},
               {"Type][Subtype", true}};
  for (const auto& c : cases) EXPECT_EQ(TPDFStructure::IsSharedKeyName(c.Text), c.Listed) << c.Text;
}

// Put with a key already present swaps in the new key object and the new value at the old
// position, so "A" stays at index 0 and Count stays 2. An index past the end gives an entry with a
// null Key.
TEST(Dictionary, PutKeepsPositionAndLookupsFollowTheLastKey) {
  TPDFStructure s;
  TPDFDictionary* d = s.NewDictionary();
  TPDFName* firstKey = s.NewName("A");
  d->Put(firstKey, s.NewNumeric(1));
  d->Put(s.NewName("B"), s.NewNumeric(2));
  TPDFName* secondKey = s.NewName("A");
  TPDFNumeric* three = s.NewNumeric(3);
  d->Put(secondKey, three);
  ASSERT_EQ(d->Count(), 2);
  EXPECT_EQ(d->GetEntry(0).Key, secondKey);
  EXPECT_EQ(d->GetEntry(0).Value, three);
  EXPECT_EQ(d->GetEntry(2).Key, nullptr);
  EXPECT_EQ(d->IndexOf("a"), -1);  // case matters

  // A dictionary cannot be put inside itself. Removing "A" then shifts "B" down to index 0.
  d->SetValue("Self", d);  // refused
  EXPECT_EQ(d->IndexOf("Self"), -1);
  d->Remove("A");
  EXPECT_EQ(d->IndexOf("B"), 0);
}

// Resolution goes through OnLookup and follows only one reference. A typed getter whose resolved
// value has the wrong kind returns its default (-1 for a number) or "" for text.
TEST(Dictionary, TypedGettersResolveOneReference) {
  TPDFStructure s;
  TPDFDictionary* d = s.NewDictionary();
  TPDFIndRef* toNumber = s.NewIndRef(5, 0);
  TPDFIndRef* toRef = s.NewIndRef(6, 0);
  TPDFNumeric* number = s.NewNumeric(2.5);
  TPDFName* name = s.NewName("Page");
  // Object 5 gives the number, 6 gives another reference (to 5), 7 gives the name; any other
  // number gives nullptr.
  s.OnLookup = [&](TPDFIndRef*, int32_t objNum, int32_t) -> TPDFObject* {
    if (objNum == 5) return number;
    if (objNum == 6) return toNumber;
    if (objNum == 7) return name;
    return nullptr;
  };
  d->SetValue("N", toNumber);
  d->SetValue("RR", toRef);
  d->SetValue("T", s.NewIndRef(7, 0));
  d->SetValue("S", s.NewString("bytes", 1));
  d->SetValue("Type", s.NewIndRef(7, 0));

  EXPECT_EQ(d->GetValue("N"), toNumber);
  EXPECT_EQ(d->GetValue("N", true), number);
  EXPECT_EQ(d->GetValue("RR", true), toNumber);  // one level only
  EXPECT_EQ(d->GetInteger("N", -1), 2);          // 2.5 rounds to even
  // RR resolves to toNumber, which is still a reference, so the default -1 comes back.
  EXPECT_EQ(d->GetInteger("RR", -1), -1);
  EXPECT_EQ(d->GetInteger("Missing", 9), 9);
  EXPECT_EQ(d->GetText("T"), "Page");
  EXPECT_EQ(d->GetText("S"), "bytes");
  EXPECT_EQ(d->GetText("N"), "");
  // GetTypeName reads /Type without resolving, and here /Type is a reference, so the result is "".
  EXPECT_EQ(d->GetTypeName(), "");  // /Type is not resolved
  s.OnLookup = nullptr;
  // With no OnLookup set, resolving a reference yields nullptr.
  EXPECT_EQ(d->GetValue("N", true), nullptr);
}

// Within one structure, Assign shares the source's value objects. Into another structure it
// rebuilds them there, owned by that structure.
TEST(Dictionary, AssignCopiesEntriesOrCrossesStructuresAsText) {
  TPDFStructure s, t;
  TPDFDictionary* source = s.NewDictionary();
  source->SetValue("Type", s.NewName("Page"));
  source->SetValue("Kids", s.NewArrayOf({s.NewIndRef(3, 0)}));
  TPDFDictionary* same = s.NewDictionary();
  same->Assign(source);
  EXPECT_EQ(same->GetEntry(1).Value, source->GetEntry(1).Value);

  TPDFDictionary* copy = t.NewDictionary();
  copy->SetValue("Old", t.NewNull());
  copy->Assign(source);
  // The print matches the source exactly, so the target's old "Old" entry was dropped, not kept.
  EXPECT_EQ(copy->ToText(), source->ToText());
  EXPECT_EQ(copy->GetEntry(0).Value->Owner, &t);
}

// Delete and Clear only unlink entries: the removed array and its number stay registered.
TEST(Dictionary, DeleteAndClearLeaveHeldPartsRegistered) {
  TPDFStructure s;
  TPDFDictionary* d = s.NewDictionary();
  d->SetValue("Kids", s.NewArrayOf({s.NewNumeric(1)}));
  d->SetValue("Count", s.NewNumeric(1));
  const int32_t before = s.Count();
  d->Delete("Kids");
  EXPECT_EQ(d->IndexOf("Kids"), -1);
  EXPECT_EQ(d->Count(), 1);
  EXPECT_EQ(s.Count(), before);
  d->Clear();
  EXPECT_EQ(d->Count(), 0);
}

// Reserve(2) on three items gives 5 slots. Delete takes one slot away (2 items, 4 slots). Add and
// Insert fill the spare slots before growing. An Insert at index Count (4) appends and grows by
// one slot, while 7 and -1 are out of range and do nothing.
TEST(Array, SlotsAndReserve) {
  TPDFStructure s;
  TPDFArray* a = s.NewIntegerArray({1, 2, 3});
  a->Reserve(2);
  EXPECT_EQ(a->SlotCount(), 5);
  a->Delete(1);
  EXPECT_EQ(a->Count(), 2);
  EXPECT_EQ(a->SlotCount(), 4);
  a->Add(s.NewNumeric(4));  // uses a reserved slot
  EXPECT_EQ(a->SlotCount(), 4);
  a->Insert(0, s.NewNumeric(0));
  EXPECT_EQ(a->SlotCount(), 4);
  EXPECT_EQ(a->ToText(), "[ 0 1 3 4 ]");
  a->Insert(4, s.NewNumeric(5));  // no reserve left: grows by one
  EXPECT_EQ(a->SlotCount(), 5);
  a->Insert(7, s.NewNumeric(9));  // out of range: nothing
  a->Insert(-1, s.NewNumeric(9));
  EXPECT_EQ(a->ToText(), "[ 0 1 3 4 5 ]");
  a->Clear();
  EXPECT_EQ(a->Count(), 0);
  EXPECT_EQ(a->SlotCount(), 0);
}

// Each case edits a fresh [1 2 3 4 5]. Move(0, 3) takes item 1 to index 3, and Move(4, 1) takes
// item 5 to index 1. Remove with true matches any item that prints the same. With false, only the
// very same object is removed.
TEST(Array, EditingOperations) {
  TPDFStructure s;
  const struct {
    const char* Name;
    std::function<void(TPDFStructure&, TPDFArray*)> Edit;
    const char* Expected;
  } cases[] = {
      {"move forward", [](auto&, TPDFArray* a) { a->Move(0, 3); }, "[ 2 3 4 1 5 ]"},
      {"move back", [](auto&, TPDFArray* a) { a->Move(4, 1); }, "[ 1 5 2 3 4 ]"},
      {"move out of range", [](auto&, TPDFArray* a) { a->Move(0, 5); }, "[ 1 2 3 4 5 ]"},
      {"delete out of range", [](auto&, TPDFArray* a) { a->Delete(5); }, "[ 1 2 3 4 5 ]"},
      {"set item", [](auto& st, TPDFArray* a) { a->SetItem(2, st.NewName("X")); }, "[ 1 2 /X 4 5 ]"},
      {"set item out of range", [](auto& st, TPDFArray* a) { a->SetItem(5, st.NewNull()); }, "[ 1 2 3 4 5 ]"},
      {"remove by text", [](auto& st, TPDFArray* a) { a->Remove(st.NewNumeric(4), true); }, "[ 1 2 3 5 ]"},
      {"remove other object", [](auto& st, TPDFArray* a) { a->Remove(st.NewNumeric(4), false); }, "[ 1 2 3 4 5 ]"},
      {"remove same object", [](auto&, TPDFArray* a) { a->Remove(a->GetItem(0), false); }, "[ 2 3 4 5 ]"},
      {"remove none", [](auto&, TPDFArray* a) { a->Remove(nullptr, true); }, "[ 1 2 3 4 5 ]"},
  };
  for (const auto& c : cases) {
    TPDFArray* a = s.NewIntegerArray({1, 2, 3, 4, 5});
    c.Edit(s, a);
    EXPECT_EQ(a->ToText(), c.Expected) << c.Name;
  }
  TPDFArray* a = s.NewIntegerArray({7, 8, 7});
  EXPECT_TRUE(a->ContainsText("8"));
  EXPECT_FALSE(a->ContainsText("9"));
  // 7 sits at indices 0 and 2, and IndexOfText gives 2, the last match.
  EXPECT_EQ(a->IndexOfText(s.NewNumeric(7)), 2);
  EXPECT_EQ(a->IndexOfText(s.NewNumeric(9)), -1);
  EXPECT_EQ(a->GetItem(3), nullptr);
}

// Renumber adds 10 to references nested in the dictionary and its arrays (3 to 13, 4 to 14).
// ShiftReferences(-1, true) moves every registered reference down by one and, with true, zeroes
// the generation (5 and 2 become 0).
TEST(References, RenumberAndShift) {
  TPDFStructure s;
  TPDFIndRef* inDictionary = s.NewIndRef(3, 1);
  TPDFIndRef* inArray = s.NewIndRef(4, 2);
  TPDFDictionary* d = s.NewDictionary();
  d->SetValue("A", s.NewArrayOf({inArray}));
  d->SetValue("B", inDictionary);
  d->Renumber(10);
  EXPECT_EQ(inDictionary->ObjNum, 13);
  EXPECT_EQ(inArray->ObjNum, 14);
  TPDFIndRef* loose = s.NewIndRef(1, 5);
  s.ShiftReferences(-1, true);
  EXPECT_EQ(loose->ObjNum, 0);
  EXPECT_EQ(loose->GenNum, 0);
  EXPECT_EQ(inArray->ObjNum, 13);
  EXPECT_EQ(inArray->GenNum, 0);
}

// A direct /Length number is updated in the same object. A /Length that is a reference is replaced
// by a direct number, here 4.
TEST(Stream, DataUpdatesLengthInPlaceOrReplacesAReference) {
  TPDFStructure s;
  TPDFStream* stream = s.NewStream("12345");
  EXPECT_EQ(stream->Dictionary->GetInteger("Length", -1), 5);
  TPDFObject* length = stream->Dictionary->GetValue("Length");
  stream->SetData("ab");
  EXPECT_EQ(stream->Dictionary->GetValue("Length"), length);
  EXPECT_EQ(stream->Dictionary->GetInteger("Length", -1), 2);

  stream->Dictionary->SetValue("Length", s.NewIndRef(9, 0));
  stream->SetData("abcd");
  EXPECT_EQ(stream->Dictionary->GetValue("Length")->ToText(), "4");

  stream->Dictionary->SetValue("Filter", s.NewName("ASCII85Decode"));
  // Uncompressed content drops any /Filter.
  stream->SetContent("plain", false);
  EXPECT_EQ(stream->Dictionary->IndexOf("Filter"), -1);
  EXPECT_EQ(stream->GetData(), "plain");
}

// Compressed content sets /Filter FlateDecode, and /Length is the compressed size. A missing file
// returns false and leaves the data as it was.
TEST(Stream, ContentAndFileDataSetFilterAndLength) {
  TPDFStructure s;
  TPDFStream* stream = s.NewStream("");
  const std::string text(3000, 'a');
  stream->SetContent(text, true);
  EXPECT_EQ(stream->Dictionary->GetText("Filter"), "FlateDecode");
  EXPECT_EQ(DecompressFlate(stream->GetData()), text);
  EXPECT_EQ(stream->Dictionary->GetInteger("Length", -1), static_cast<int32_t>(stream->GetData().size()));

  const std::string dir = testsupport::TempDir("syntax-stream");
  ASSERT_TRUE(testsupport::WriteFile(dir + "/data.bin", std::string("x\0y", 3)));
  ASSERT_TRUE(testsupport::WriteFile(dir + "/empty.bin", ""));
  EXPECT_FALSE(stream->SetDataFromFile(dir + "/missing.bin", false));
  EXPECT_EQ(DecompressFlate(stream->GetData()), text);  // unchanged

  ASSERT_TRUE(stream->SetDataFromFile(dir + "/data.bin", false));
  EXPECT_EQ(stream->GetData(), std::string("x\0y", 3));
  EXPECT_EQ(stream->Dictionary->IndexOf("Filter"), -1);
  EXPECT_EQ(stream->Dictionary->GetInteger("Length", -1), 3);

  ASSERT_TRUE(stream->SetDataFromFile(dir + "/data.bin", true));
  EXPECT_EQ(stream->Dictionary->GetText("Filter"), "FlateDecode");
  EXPECT_EQ(DecompressFlate(stream->GetData()), std::string("x\0y", 3));

  // An empty file still sets the data and /Length 0, but the earlier /Filter is neither removed
  // nor set.
  ASSERT_TRUE(stream->SetDataFromFile(dir + "/empty.bin", true));  // empty: /Filter stays
  EXPECT_EQ(stream->GetData(), "");
  EXPECT_EQ(stream->Dictionary->GetText("Filter"), "FlateDecode");
  EXPECT_EQ(stream->Dictionary->GetInteger("Length", -1), 0);
}

// Corners are put in order whatever their input order: 612, 792, 0, 0 gives left 0, bottom 0,
// right 612, top 792. The loop checks GetDimension for seven selectors against the table.
TEST(Rectangle, OrdersCornersAndRequiresFourNumbers) {
  TPDFStructure s;
  TPDFRectangle r(s.NewRealArray({612, 792, 0, 0}));
  ASSERT_TRUE(r.IsValid());
  EXPECT_EQ(r.Left(), 0);
  EXPECT_EQ(r.Bottom(), 0);
  EXPECT_EQ(r.Right(), 612);
  EXPECT_EQ(r.Top(), 792);
  EXPECT_EQ(r.Width(), 612);
  EXPECT_EQ(r.Height(), 792);
  const double dimensions[] = {0, 792, 612, 792, 612, 0, 0};
  for (int32_t selector = 0; selector < 7; ++selector)
    EXPECT_EQ(r.GetDimension(selector | 0x80), dimensions[selector]) << selector;

  // Three numbers, a reference among the four values, or no array at all each give an invalid
  // rectangle.
  EXPECT_FALSE(TPDFRectangle(s.NewIntegerArray({0, 0, 612})).IsValid());
  EXPECT_FALSE(TPDFRectangle(s.NewArrayOf({s.NewNumeric(0), s.NewNumeric(0), s.NewNumeric(612), s.NewIndRef(2, 0)}))
                   .IsValid());
  EXPECT_FALSE(TPDFRectangle(nullptr).IsValid());
}

// Halves go to the even neighbour (2.5 gives 2, 3.5 gives 4, -2.5 gives -2). Other values go to
// the nearest integer (-0.6 gives -1). Values past the int32 range clamp to its ends: 1e12 and
// 4294967252 give 2147483647.
TEST(Numeric, AsIntegerRoundsHalvesToEvenAndSaturates) {
  TPDFStructure s;
  const struct {
    double Value;
    int32_t Expected;
  } cases[] = {{2.5, 2},   {3.5, 4},     {-2.5, -2},         {-3.5, -4},          {2.4999, 2},
               {-0.6, -1}, {1e12, 2147483647}, {-1e12, -2147483647 - 1}, {4294967252.0, 2147483647}};
  for (const auto& c : cases) EXPECT_EQ(s.NewNumeric(c.Value)->AsInteger(), c.Expected) << c.Value;
}

}  // namespace
