#pragma once
// Bounds the recursion of the operations that walk nested values (printing, releasing,
// renumbering), so that a value that contains itself, or nesting built far deeper than the
// parser produces, cannot exhaust the stack.
namespace pdfsyntax {

inline constexpr int kMaxWalkDepth = 1000;

class TNestingGuard {
 public:
  TNestingGuard() { ++Depth(); }
  ~TNestingGuard() { --Depth(); }
  TNestingGuard(const TNestingGuard&) = delete;
  TNestingGuard& operator=(const TNestingGuard&) = delete;
  bool TooDeep() const { return Depth() > kMaxWalkDepth; }

 private:
  static int& Depth() {
    thread_local int depth = 0;
    return depth;
  }
};

// Counts one level of a caller's own depth counter (nested object loads of one reader, say)
// for as long as it lives.
class TDepthLevel {
 public:
  explicit TDepthLevel(int& depth) : FDepth(depth) { ++FDepth; }
  ~TDepthLevel() { --FDepth; }
  TDepthLevel(const TDepthLevel&) = delete;
  TDepthLevel& operator=(const TDepthLevel&) = delete;

 private:
  int& FDepth;
};

}  // namespace pdfsyntax
