// The pool of values, its factories, and the operations of the values and containers.
#include "pdf/syntax/uPDFStructure.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <string_view>

#include "pdf/syntax/uPDFNesting.h"

namespace {

// Each listed key sits between '[' and ']' so that IsSharedKeyName can accept only whole names:
// "Page" occurs inside "[Pages]" too, but only its match in "[Page]" has a ']' right after it.
constexpr std::string_view kSharedKeyNames =
    "[MediaBox][Length][CropBox][Type][Subtype][Name][Pages][Page][Parent][Font][Contents]"
    "[BaseFont][PDF][Text][ImageB][ImageC][ImageI][Resources][ProcSet][ExtGState][Type1]"
    "[TrueType][WinAnsiEncoding][Filter][FlateDecode][Annot][URI][Goto][XYZ][Zelk]";

// Object numbers wrap instead of overflowing when shifted by a caller's delta.
int32_t AddWrapping(int32_t value, int32_t delta) {
  // The sum is taken in unsigned 32-bit arithmetic, which wraps modulo 2^32, and is then cast
  // back: value 2147483647 with delta 1 gives -2147483648 rather than undefined behaviour.
  return static_cast<int32_t>(static_cast<uint32_t>(value) + static_cast<uint32_t>(delta));
}

}  // namespace

// ---- TPDFObject ----

std::string TPDFObject::ToText() const {
  std::string out;
  AppendText(out);
  return out;
}

// The owner's Dispose decides whether the value is actually destroyed.
void TPDFObject::Release() { Owner->Dispose(this); }

// Only values that can reach references (references themselves and containers) override this;
// scalars have nothing to shift.
void TPDFObject::Renumber(int32_t) {}

bool TPDFObject::Holds(const TPDFObject*) const { return false; }

// NaN gives 0. Infinities make fraction NaN, which fails both tests, so whole stays infinite and
// saturates below.
int32_t TPDFNumeric::AsInteger() const {
  if (std::isnan(Value)) return 0;
  double whole = std::floor(Value);
  double fraction = Value - whole;
  // Rounds half to even: 2.5 gives whole 2, fraction 0.5, fmod 0, so it stays 2; 3.5 gives 4; -2.5
  // gives floor -3, fmod -1, so it becomes -2.
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0)) whole += 1;
  if (whole >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (whole <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(whole);
}

// Shifts the referenced object's number, not the base ObjNum, which the class hides.
void TPDFIndRef::Renumber(int32_t delta) { ObjNum = AddWrapping(ObjNum, delta); }

TPDFObject* TPDFIndRef::Resolve() {
  // Without an OnLookup handler a reference never resolves.
  return Owner->OnLookup ? Owner->OnLookup(this, ObjNum, GenNum) : nullptr;
}

// ---- TPDFDictionary ----

void TPDFDictionary::Release() {
  // The guard counts depth per thread. Past kMaxWalkDepth the entries are left alone, but the
  // dictionary itself is still handed to Dispose.
  pdfsyntax::TNestingGuard guard;
  if (!guard.TooDeep()) {
    for (const TEntry& entry : FEntries) {
      if (entry.Key) entry.Key->Release();
      if (entry.Value) entry.Value->Release();
    }
  }
  TPDFObject::Release();
}

void TPDFDictionary::Renumber(int32_t delta) {
  pdfsyntax::TNestingGuard guard;
  // A walk deeper than the limit returns without shifting anything below that point. Keys are
  // names and are never renumbered.
  if (guard.TooDeep()) return;
  for (const TEntry& entry : FEntries)
    if (entry.Value) entry.Value->Renumber(delta);
}

bool TPDFDictionary::Holds(const TPDFObject* object) const {
  // Compares pointers, not text, for both keys and values.
  return std::any_of(FEntries.begin(), FEntries.end(),
                     [object](const TEntry& e) { return e.Key == object || e.Value == object; });
}

TPDFDictionary::TEntry TPDFDictionary::GetEntry(int32_t index) const {
  // An out-of-range index yields an entry whose key and value are both null.
  if (index < 0 || index >= Count()) return {};
  return FEntries[static_cast<size_t>(index)];
}

int32_t TPDFDictionary::IndexOf(const std::string& key) const {
  // Searching from the end means that when a key is given twice, the later entry is the one found,
  // read and replaced.
  for (int32_t i = Count() - 1; i >= 0; --i) {
    const TPDFName* name = FEntries[static_cast<size_t>(i)].Key;
    if (name && name->Value == key) return i;
  }
  return -1;
}

void TPDFDictionary::Put(TPDFName* key, TPDFObject* value) {
  // With a null key nothing is stored. An existing key keeps its position and is overwritten; the
  // old key and value are not disposed here.
  if (!key) return;
  int32_t index = IndexOf(key->Value);
  if (index >= 0)
    FEntries[static_cast<size_t>(index)] = {key, value};
  else
    FEntries.push_back({key, value});
}

void TPDFDictionary::SetValue(const std::string& keyText, TPDFObject* value) {
  // A dictionary is never stored as its own value, so walks cannot recurse straight into it. The
  // key object comes from KeyName.
  if (value == this) return;
  Put(Owner->KeyName(keyText), value);
}

TPDFObject* TPDFDictionary::GetValue(const std::string& keyText, bool resolve) const {
  int32_t index = IndexOf(keyText);
  if (index < 0) return nullptr;
  TPDFObject* value = FEntries[static_cast<size_t>(index)].Value;
  // Resolves one level only: a reference that resolves to another reference is returned as that
  // reference.
  if (resolve) {
    if (TPDFIndRef* ref = As<TPDFIndRef>(value)) return ref->Resolve();
  }
  return value;
}

int32_t TPDFDictionary::GetInteger(const std::string& keyText, int32_t defaultValue) const {
  // A missing or non-numeric value gives defaultValue; a real is rounded by AsInteger, so 3.5
  // gives 4.
  const TPDFNumeric* number = As<TPDFNumeric>(GetValue(keyText, true));
  return number ? number->AsInteger() : defaultValue;
}

std::string TPDFDictionary::GetText(const std::string& keyText) const {
  TPDFObject* value = GetValue(keyText, true);
  // A name or a string gives its bytes; any other kind, or a missing key, gives an empty string.
  if (const TPDFName* name = As<TPDFName>(value)) return name->Value;
  if (const TPDFString* string = As<TPDFString>(value)) return string->Value;
  return {};
}

std::string TPDFDictionary::GetTypeName() const {
  // Does not resolve, so a /Type given as a reference yields an empty string.
  const TPDFName* name = As<TPDFName>(GetValue("Type"));
  return name ? name->Value : std::string();
}

void TPDFDictionary::Remove(const std::string& keyText) {
  int32_t index = IndexOf(keyText);
  // Detaches the entry only; neither its key nor its value is disposed.
  if (index >= 0) FEntries.erase(FEntries.begin() + index);
}

void TPDFDictionary::Delete(const std::string& keyText) {
  int32_t index = IndexOf(keyText);
  if (index < 0) return;
  TEntry entry = FEntries[static_cast<size_t>(index)];
  // Only container values are released; scalar values and references stay registered.
  if (As<TPDFDictionary>(entry.Value) || As<TPDFArray>(entry.Value)) entry.Value->Release();
  // Listed key names are skipped because KeyName hands one object per text to every dictionary.
  if (!TPDFStructure::IsSharedKeyName(keyText)) Owner->Dispose(entry.Key);
  FEntries.erase(FEntries.begin() + index);
}

void TPDFDictionary::Clear() {
  // Each key and value is disposed directly; Dispose does not descend into nested containers.
  for (const TEntry& entry : FEntries) {
    Owner->Dispose(entry.Key);
    Owner->Dispose(entry.Value);
  }
  FEntries.clear();
}

void TPDFDictionary::Assign(TPDFDictionary* other) {
  if (!other || other == this) return;
  // Within one pool the entries are copied as pointers, so both dictionaries share keys and
  // values.
  if (other->Owner == Owner) {
    FEntries = other->FEntries;
    return;
  }
  // From another pool the value travels as printed text, is parsed into this pool, and the second
  // call takes the same-owner path. If the parse yields no dictionary, nothing changes.
  if (TPDFDictionary* copy = As<TPDFDictionary>(Owner->Parse(other->ToText()))) Assign(copy);
}

// ---- TPDFArray ----

// Items are disposed, not released: Dispose never descends, so this walk has no depth to bound.
void TPDFArray::Release() {
  for (TPDFObject* item : FItems)
    if (item) Owner->Dispose(item);
  TPDFObject::Release();
}

void TPDFArray::Renumber(int32_t delta) {
  // Same depth bound as the dictionary's Renumber.
  pdfsyntax::TNestingGuard guard;
  if (guard.TooDeep()) return;
  for (int32_t i = 0; i < Count(); ++i)
    if (TPDFObject* item = FItems[static_cast<size_t>(i)]) item->Renumber(delta);
}

bool TPDFArray::Holds(const TPDFObject* object) const {
  // Null is never reported as held, although reserved slots contain null.
  return object && std::find(FItems.begin(), FItems.end(), object) != FItems.end();
}

TPDFObject* TPDFArray::GetItem(int32_t index) const {
  // Reserved slots past Count are not reachable by index.
  if (index < 0 || index >= Count()) return nullptr;
  return FItems[static_cast<size_t>(index)];
}

void TPDFArray::Add(TPDFObject* object) {
  // The first empty slot is at index Count(). For example, with 2 live items and a reserve of 3
  // the vector has size 5; Add writes slot 2 and Count becomes 3.
  if (FReserve > 0) {
    FItems[static_cast<size_t>(Count())] = object;
    --FReserve;
  } else {
    FItems.push_back(object);
  }
}

void TPDFArray::Insert(int32_t index, TPDFObject* object) {
  // An index equal to Count appends.
  if (index < 0 || index > Count()) return;
  if (FReserve > 0) {
    auto first = FItems.begin() + index;
    auto last = FItems.begin() + Count();
    // Shifts the live items from index one place right into the first reserved slot, which exists
    // because FReserve is above 0.
    std::move_backward(first, last, last + 1);
    *first = object;
    --FReserve;
  } else {
    FItems.insert(FItems.begin() + index, object);
  }
}

void TPDFArray::SetItem(int32_t index, TPDFObject* object) {
  if (index < 0 || index >= Count()) return;
  Owner->Dispose(FItems[static_cast<size_t>(index)]);
  FItems[static_cast<size_t>(index)] = object;
}

void TPDFArray::Delete(int32_t index) {
  if (index < 0 || index >= Count()) return;
  Owner->Dispose(FItems[static_cast<size_t>(index)]);
  FItems.erase(FItems.begin() + index);
}

void TPDFArray::Remove(TPDFObject* object, bool byText) {
  if (!object) return;
  // By text, any item printing the same text matches, even one that is a different object. Only
  // the first match is deleted.
  std::string text = byText ? object->ToText() : std::string();
  for (int32_t i = 0; i < Count(); ++i) {
    TPDFObject* item = FItems[static_cast<size_t>(i)];
    if (byText ? (item && item->ToText() == text) : item == object) {
      Delete(i);
      return;
    }
  }
}

void TPDFArray::Move(int32_t from, int32_t to) {
  if (from < 0 || from >= Count() || to < 0 || to >= Count() || from == to) return;
  auto f = FItems.begin() + from;
  auto t = FItems.begin() + to;
  // Moving 1 to 3 in [a b c d] rotates b..d into [a c d b]; moving 3 to 1 rotates b..d into [a d b
  // c].
  if (from < to)
    std::rotate(f, f + 1, t + 1);
  else
    std::rotate(t, f, f + 1);
}

void TPDFArray::Clear() {
  for (TPDFObject* item : FItems)
    if (item) Owner->Dispose(item);
  FItems.clear();
  // Reserved slots are dropped along with the items.
  FReserve = 0;
}

void TPDFArray::Reserve(int32_t n) {
  // Makes sure at least n empty slots follow the live items: with a reserve of 1, Reserve(4) adds
  // 3 slots.
  if (FReserve >= n) return;
  FItems.resize(FItems.size() + static_cast<size_t>(n - FReserve), nullptr);
  FReserve = n;
}

// Each item is printed in full, so the cost grows with the total text of the array.
bool TPDFArray::ContainsText(const std::string& text) const {
  for (int32_t i = 0; i < Count(); ++i) {
    const TPDFObject* item = FItems[static_cast<size_t>(i)];
    if (item && item->ToText() == text) return true;
  }
  return false;
}

int32_t TPDFArray::IndexOfText(const TPDFObject* object) const {
  if (!object) return -1;
  std::string text = object->ToText();
  // Searches from the end, so the index returned is that of the last matching item.
  for (int32_t i = Count() - 1; i >= 0; --i) {
    const TPDFObject* item = FItems[static_cast<size_t>(i)];
    if (item && item->ToText() == text) return i;
  }
  return -1;
}

// ---- TPDFStream ----

TPDFStream::TPDFStream(TPDFStructure* owner) : TPDFObject(owner), Dictionary(owner->NewDictionary()) {}

void TPDFStream::Release() {
  // The dictionary goes first, then the stream itself.
  Dictionary->Release();
  TPDFObject::Release();
}

// Only the dictionary can hold references; the data bytes are left untouched.
void TPDFStream::Renumber(int32_t delta) { Dictionary->Renumber(delta); }

bool TPDFStream::Holds(const TPDFObject* object) const { return Dictionary->Holds(object); }

void TPDFStream::SetData(std::string bytes) {
  Data = std::move(bytes);
  const double length = static_cast<double>(Data.size());
  // A numeric Length is updated in place. A missing Length, or one given as a reference (not
  // resolved here), is replaced by a new number.
  if (TPDFNumeric* number = As<TPDFNumeric>(Dictionary->GetValue("Length")))
    number->Value = length;
  else
    Dictionary->SetValue("Length", Owner->NewNumeric(length));
}

void TPDFStream::SetDictionary(TPDFDictionary* dictionary) {
  // The old dictionary is let go of before it is disposed, so that it can be freed; the
  // same dictionary again, or none, would leave the stream pointing at freed memory.
  if (!dictionary || dictionary == Dictionary) return;
  TPDFDictionary* old = Dictionary;
  Dictionary = dictionary;
  Owner->Dispose(old);
}

// ---- TPDFRectangle ----

TPDFRectangle::TPDFRectangle(TPDFArray* array) {
  // Unless there are exactly four numeric items, FArray stays null: IsValid is false and every
  // side reads 0.
  if (!array || array->Count() != 4) return;
  TPDFNumeric* items[4];
  for (int32_t i = 0; i < 4; ++i) {
    items[i] = As<TPDFNumeric>(array->GetItem(i));
    if (!items[i]) return;
  }
  FArray = array;
  FLeft = items[0];
  FBottom = items[1];
  FRight = items[2];
  FTop = items[3];
  // Only the pointers are swapped, not the array's items. For [10 20 0 5], Left is 0, Right is 10,
  // Bottom is 5 and Top is 20, giving Width 10 and Height 15.
  if (FRight->Value < FLeft->Value) std::swap(FLeft, FRight);
  if (FTop->Value < FBottom->Value) std::swap(FBottom, FTop);
}

double TPDFRectangle::Left() const { return FLeft ? FLeft->Value : 0; }
double TPDFRectangle::Bottom() const { return FBottom ? FBottom->Value : 0; }
double TPDFRectangle::Right() const { return FRight ? FRight->Value : 0; }
double TPDFRectangle::Top() const { return FTop ? FTop->Value : 0; }

double TPDFRectangle::GetDimension(int32_t selector) const {
  // Only the low 7 bits count: 0x81 selects 1, Top.
  switch (selector & 0x7F) {
    case 0: return Left();
    case 1: return Top();
    case 2: return Width();
    case 3: return Height();
    case 4: return Right();
    case 5: return Bottom();
    default: return 0;
  }
}

// ---- TPDFStructure: the pool ----

TPDFStructure::~TPDFStructure() { DestroyAll(); }

void TPDFStructure::DestroyAll() {
  // The slots past the registered values are empty already.
  const size_t live = static_cast<size_t>(Count());
  for (size_t i = 0; i < live; ++i) {
    // Values were built in pool-owned blocks, so only their destructors run here; the memory stays
    // in FBlocks.
    FObjects[i]->~TPDFObject();
    FObjects[i] = nullptr;
  }
  // Free places are dropped because the block cursor will be reset, and the same bytes would
  // otherwise be handed out twice.
  for (std::vector<void*>& places : FFree) places.clear();
}

void TPDFStructure::Clear() {
  // Unlike Recycle, this frees the blocks and the slot vector as well, and resets Precision to 4.
  DestroyAll();
  FSharedNames.clear();
  FObjects.clear();
  FBlocks.clear();
  FBlock = FUsed = 0;
  FReserve = 0;
  Precision = 4;
}

void TPDFStructure::Recycle() {
  DestroyAll();
  FSharedNames.clear();
  // The slots and the blocks stay, all of them free.
  FBlock = FUsed = 0;
  // Every slot becomes reserve, so Count is 0 while the slot vector keeps its size.
  FReserve = SlotCount();
  Precision = 4;
}

void TPDFStructure::Reserve(int32_t n) {
  if (FReserve >= n) return;
  FObjects.resize(FObjects.size() + static_cast<size_t>(n - FReserve), nullptr);
  FReserve = n;
}

TPDFObject* TPDFStructure::GetObject(int32_t index) const {
  // Accepts any slot index, so a reserved slot yields null.
  if (index < 0 || index >= SlotCount()) return nullptr;
  return FObjects[static_cast<size_t>(index)];
}

void TPDFStructure::Dispose(TPDFObject* object) {
  if (!object) return;
  // The search runs from the newest value back. A pointer that is not registered, or was disposed
  // already, is ignored.
  int32_t index = Count() - 1;
  while (index >= 0 && FObjects[static_cast<size_t>(index)] != object) --index;
  if (index < 0) return;
  // Shared names are never destroyed here.
  if (const TPDFName* name = As<TPDFName>(object); name && name->Shared) return;
  // A value that any registered value still holds stays. This scan over the whole pool makes each
  // Dispose cost proportional to Count.
  for (int32_t i = 0; i < Count(); ++i) {
    const TPDFObject* holder = FObjects[static_cast<size_t>(i)];
    if (holder->Holds(object)) return;
    // A stream does not count as holding its dictionary, yet freeing that dictionary would
    // leave the stream pointing at freed memory: a stream's current dictionary stays.
    if (const TPDFStream* stream = As<TPDFStream>(holder); stream && stream->Dictionary == object) return;
  }
  // The place is kept for the next value of the same kind (the free list takes it first, so
  // that a failure to grow the list leaves the value registered, not destroyed).
  FFree[static_cast<size_t>(object->Kind())].push_back(object);
  // Erasing shifts every later value down one slot, so their indices change. FReserve is
  // unchanged, so Count falls by one.
  FObjects.erase(FObjects.begin() + index);
  object->~TPDFObject();
}

// ---- TPDFStructure: factories ----

void* TPDFStructure::Allocate(TPDFKind kind, size_t size) {
  // Each kind maps to one class, so a place freed by a value of that kind has the right size.
  std::vector<void*>& places = FFree[static_cast<size_t>(kind)];
  if (!places.empty()) {
    void* place = places.back();
    places.pop_back();
    return place;
  }
  // Every value's size is a multiple of its alignment, at most that of a pointer or a double,
  // so each one made right after another stays aligned.
  if (FBlock < FBlocks.size() && FUsed + size > FBlocks[FBlock].Size) {
    // Too little room is left in this block, so the next block is used (after Recycle the old
    // blocks are still there) from its start.
    ++FBlock;
    FUsed = 0;
  }
  if (FBlock >= FBlocks.size()) {
    // Blocks grow from small (many pools hold a few values for a moment) to kBlockSize.
    const size_t blockSize = std::min(kBlockSize, kFirstBlockSize << std::min<size_t>(FBlocks.size(), 8));
    FBlocks.push_back({std::unique_ptr<std::byte[]>(new std::byte[blockSize]), blockSize});
    FBlock = FBlocks.size() - 1;
    FUsed = 0;
  }
  void* place = FBlocks[FBlock].Bytes.get() + FUsed;
  FUsed += size;
  return place;
}

template <class T, class... Args>
T* TPDFStructure::Make(Args&&... args) {
  static_assert(sizeof(T) % alignof(T) == 0 && alignof(T) <= alignof(std::max_align_t) && sizeof(T) <= kFirstBlockSize);
  static_assert(alignof(T) == alignof(TPDFObject), "values are made one after another in a block");
  // A free slot first, so that once the value is made nothing can fail before it is registered.
  if (FReserve < 100) Reserve(1000);
  void* place = Allocate(T::StaticKind, sizeof(T));
  T* result = nullptr;
  try {
    // If the constructor throws, the place goes to the free list of its kind so the memory is
    // reused; nothing is registered.
    result = new (place) T(this, std::forward<Args>(args)...);
  } catch (...) {
    FFree[static_cast<size_t>(T::StaticKind)].push_back(place);
    throw;
  }
  // (A stream's dictionary, made while the stream was, took one of the free slots.)
  FObjects[static_cast<size_t>(Count())] = result;
  --FReserve;
  return result;
}

TPDFDictionary* TPDFStructure::NewDictionary() { return Make<TPDFDictionary>(); }

TPDFArray* TPDFStructure::NewArray() { return Make<TPDFArray>(); }

TPDFArray* TPDFStructure::NewArrayOf(const std::vector<TPDFObject*>& objects) {
  TPDFArray* array = NewArray();
  // The items are stored as they are, not copied; they may be held elsewhere as well.
  for (TPDFObject* object : objects) array->Add(object);
  return array;
}

TPDFArray* TPDFStructure::NewIntegerArray(const std::vector<int32_t>& integers) {
  std::vector<TPDFObject*> numbers;
  numbers.reserve(integers.size());
  // The numbers are registered before the array that will hold them.
  for (int32_t value : integers) numbers.push_back(NewNumeric(value));
  return NewArrayOf(numbers);
}

TPDFArray* TPDFStructure::NewRealArray(const std::vector<double>& doubles) {
  std::vector<TPDFObject*> numbers;
  numbers.reserve(doubles.size());
  for (double value : doubles) numbers.push_back(NewNumeric(value));
  return NewArrayOf(numbers);
}

TPDFName* TPDFStructure::NewName(const std::string& text) { return NewName(std::string(text)); }

TPDFName* TPDFStructure::NewName(std::string&& text) {
  TPDFName* name = Make<TPDFName>();
  name->Value = std::move(text);
  return name;
}

TPDFNumeric* TPDFStructure::NewNumeric(double value) {
  TPDFNumeric* number = Make<TPDFNumeric>();
  number->Value = value;
  return number;
}

TPDFString* TPDFStructure::NewString(const std::string& bytes, uint8_t isHex) {
  return NewString(std::string(bytes), isHex);
}

TPDFString* TPDFStructure::NewString(std::string&& bytes, uint8_t isHex) {
  TPDFString* string = Make<TPDFString>();
  string->Value = std::move(bytes);
  string->IsHex = isHex;
  return string;
}

TPDFBoolean* TPDFStructure::NewBoolean(bool value) {
  TPDFBoolean* boolean = Make<TPDFBoolean>();
  boolean->Value = value;
  return boolean;
}

TPDFNull* TPDFStructure::NewNull() { return Make<TPDFNull>(); }

TPDFIndRef* TPDFStructure::NewIndRef(int32_t objNum, int32_t genNum) {
  TPDFIndRef* ref = Make<TPDFIndRef>();
  ref->ObjNum = objNum;
  ref->GenNum = genNum;
  return ref;
}

TPDFStream* TPDFStructure::NewStream(const std::string& data) {
  TPDFStream* stream = Make<TPDFStream>();
  stream->Data = data;
  // Length starts equal to the data size, under the key KeyName gives.
  stream->Dictionary->SetValue("Length", NewNumeric(static_cast<double>(data.size())));
  return stream;
}

// ---- TPDFStructure: names and references ----

bool TPDFStructure::IsSharedKeyName(const std::string& text) {
  // A plain substring test of "[" + text + "]" on the list, without building that text.
  for (size_t at = kSharedKeyNames.find(text); at != std::string_view::npos;
       at = kSharedKeyNames.find(text, at + 1)) {
    // A match counts only when a '[' comes just before it and a ']' just after it.
    if (at > 0 && kSharedKeyNames[at - 1] == '[' && at + text.size() < kSharedKeyNames.size() &&
        kSharedKeyNames[at + text.size()] == ']')
      return true;
  }
  return false;
}

TPDFName* TPDFStructure::FindName(const std::string& text) const {
  // Linear scan in pool order; the earliest registered name with that text is returned.
  for (int32_t i = 0; i < Count(); ++i) {
    TPDFName* name = As<TPDFName>(FObjects[static_cast<size_t>(i)]);
    if (name && name->Value == text) return name;
  }
  return nullptr;
}

TPDFName* TPDFStructure::KeyName(const std::string& text) {
  TPDFName* name = nullptr;
  if (IsSharedKeyName(text)) {
    auto cached = std::find_if(FSharedNames.begin(), FSharedNames.end(),
                               [&text](const auto& entry) { return entry.first == text; });
    // Shared names are never disposed, so a cached one stays registered until Clear.
    if (cached != FSharedNames.end() && cached->second->Value == text) {
      name = cached->second;
    } else {
      name = FindName(text);
      if (!name) name = NewName(text);
      if (cached != FSharedNames.end())
        cached->second = name;
      else
        FSharedNames.emplace_back(text, name);
    }
  } else {
    name = NewName(text);
  }
  // The name is marked Shared whether or not text is on the list, and Dispose keeps any Shared
  // name.
  name->Shared = true;
  return name;
}

void TPDFStructure::ShiftReferences(int32_t delta, bool zeroGenerations) {
  // Visits every slot, including the reserved null ones, which As skips. Each reference registered
  // in this pool is reached however deeply it is nested, with no depth bound.
  for (TPDFObject* object : FObjects) {
    if (TPDFIndRef* ref = As<TPDFIndRef>(object)) {
      ref->ObjNum = AddWrapping(ref->ObjNum, delta);
      if (zeroGenerations) ref->GenNum = 0;
    }
  }
}
