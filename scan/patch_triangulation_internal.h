// Border loops of a face: private to the triangulation module and its tests.
#pragma once

#include <array>
#include <vector>

namespace scan::reduc_internal {

// Chains the border edges of one face into loops and splits every loop that touches itself
// into simple loops. Working storage is kept between faces.
class BorderLoops {
 public:
  // Chains `edges` (vertex ids below vertexCount) into loops: the first unused edge starts a
  // loop at its first end; from the current end the loop follows the first unused edge, in
  // edge order, that has an end there, until it comes back to the start. False when a chain
  // does not close. Each loop lists its vertices once, its start not repeated at the end.
  bool chain(const std::vector<std::array<int, 2>>& edges, int vertexCount);
  int loopCount() const { return static_cast<int>(loopStarts_.size()); }
  // Loop i as a range of vertex ids.
  const int* loopBegin(int i) const { return loopIds_.data() + loopStarts_[i]; }
  const int* loopEnd(int i) const {
    return loopIds_.data() + (i + 1 < loopCount() ? loopStarts_[i + 1] : loopIds_.size());
  }

  // Splits the loop [ids, ids + n) into simple loops, in the order they are written: find the
  // first position i that has a later occurrence j of its vertex; the sub-loop i..j-1 is
  // split first, then the list without positions i+1..j. Results replace the previous split.
  void split(const int* ids, int n, int vertexCount);
  int simpleCount() const { return static_cast<int>(simpleStarts_.size()); }
  const int* simpleBegin(int i) const { return simpleIds_.data() + simpleStarts_[i]; }
  const int* simpleEnd(int i) const {
    return simpleIds_.data() + (i + 1 < simpleCount() ? simpleStarts_[i + 1] : simpleIds_.size());
  }

 private:
  int localIndex(int id);
  void forgetLocal();

  std::vector<int> local_;    // vertex id -> local index, -1 when untouched
  std::vector<int> touched_;  // vertex ids whose local_ is set
  std::vector<int> edgeStart_, edgeList_, cursor_;
  std::vector<char> used_;
  std::vector<int> loopIds_, loopStarts_;

  std::vector<int> next_, succ_;
  std::vector<int> simpleIds_, simpleStarts_;
  struct Frame {
    int start, limit, p, pendingJ;
  };
  std::vector<Frame> stack_;
};

}  // namespace scan::reduc_internal
