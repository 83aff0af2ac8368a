// A large host with names of its own that the library also uses: its own
// CTreeNode, CListNode and CIdList classes and a CollectIds function, all in
// the global namespace. It builds only against a library built in a namespace
// (QORTREE_NAMESPACE), whose classes it names through that namespace; against
// the global form its declarations clash with the library's and it does not
// compile (nor, with the static library, link). It uses both its own classes
// and the library's in one translation unit and checks each. Exit code 0 when
// every check held, 1 otherwise.
#include <cstdio>

#include "qortree.h"

#if !defined(QORTREE_NAMESPACE)
#error "this host needs qortree built in a namespace (QORTREE_NAMESPACE)"
#endif

// The host's own classes and function, with the library's names.
class CListNode {
 public:
  explicit CListNode(int value) : value_(value) {}
  int Value() const { return value_; }

 private:
  int value_;
};

class CIdList {
 public:
  int Sum(const CListNode& a, const CListNode& b) const;
};

int CIdList::Sum(const CListNode& a, const CListNode& b) const {
  return a.Value() + b.Value();
}

class CTreeNode {
 public:
  CTreeNode();
  int Depth() const { return depth_; }

 private:
  int depth_;
};

CTreeNode::CTreeNode() : depth_(3) {}

int CollectIds(int first, int count) {
  return first + count;
}

namespace lib = QORTREE_NAMESPACE;

namespace {

int failures = 0;

void Check(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "clash host: FAILED: %s\n", what);
  ++failures;
}

}  // namespace

int main() {
  // The host's own.
  Check(CTreeNode().Depth() == 3, "the host's CTreeNode is its own");
  Check(CIdList().Sum(CListNode(2), CListNode(5)) == 7, "the host's CIdList is its own");
  Check(CollectIds(10, 4) == 14, "the host's CollectIds is its own");

  // The library's, through its namespace.
  lib::CQORObjTree tree;
  const unsigned long source = tree.AddSource("Plant", nullptr, lib::QOR_ORIGIN_USER);
  tree.AddArea("Plant", "Unit-100", nullptr, lib::QOR_ORIGIN_USER);
  const unsigned long pump = tree.AddTaComp("Plant", "Unit-100", "P-101", "Feed pump", nullptr);
  Check(source == lib::QOR_FIRST_SOURCE_ID, "the library hands out the first source id");
  Check(pump == lib::QOR_FIRST_TACOMP_ID, "the library hands out the first component id");
  lib::CIdList components;
  tree.GetSourceTaCompIds(source, &components);
  lib::CListNode* first = components.GetFirst();
  Check(first != nullptr && components.Inspect(first) == pump, "the library lists the component");
  lib::CQORObjTreeNode* node = tree.GetNode(pump);
  Check(node != nullptr && node->NodeType() == lib::QOR_NODE_TAVRIN_COMP,
        "the library's node has the component's kind");
  lib::CIdList report;
  Check(tree.Delete(source, &report) == 1 && report.GetLength() == 2,
        "the library's cascade reports the area and the component");

  if (failures != 0) {
    std::fprintf(stderr, "clash host: %d check(s) failed\n", failures);
    return 1;
  }
  std::printf("clash host: all checks passed\n");
  return 0;
}
