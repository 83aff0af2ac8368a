// A host that links qortree the way an adopting project does: through the
// umbrella header and the qortree::qortree target only. It adds a few objects,
// finds them again by name and by id, deletes part of them and checks every
// result, so a package that builds but links a broken or mismatched library
// (wrong export macros, missing symbols, static/shared confusion) fails here.
// Exit code 0 when every check held, 1 otherwise.
#include <cstdio>
#include <cstring>

#include "qortree.h"

namespace {

int failures = 0;
int deletionCallbacks = 0;

void Check(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "consumer host: FAILED: %s\n", what);
  ++failures;
}

void CountDeletions(unsigned long /*id*/, enumQORObjTreeReason reason) {
  if (reason == QOR_REASON_TACOMP_DELETED || reason == QOR_REASON_SIMMODEL_DELETED ||
      reason == QOR_REASON_AREA_DELETED || reason == QOR_REASON_SOURCE_DELETED) {
    ++deletionCallbacks;
  }
}

bool ListHolds(const CIdList& list, unsigned long id) {
  for (CListNode* at = list.GetFirst(); at != nullptr; at = list.GetNext(at)) {
    if (list.Inspect(at) == id) return true;
  }
  return false;
}

void BuildFindAndDelete() {
  CQORObjTree tree;
  tree.SetCallBack(CountDeletions);

  const unsigned long source = tree.AddSource("Plant", "The plant", QOR_ORIGIN_USER);
  const unsigned long area = tree.AddArea("Plant", "Unit-100", nullptr, QOR_ORIGIN_USER);
  const unsigned long model = tree.AddSimModel("Plant", "Unit-100", "P-101", nullptr, nullptr);
  const unsigned long pump = tree.AddTaComp("Plant", "Unit-100", "P-101A", "Feed pump", nullptr);
  const unsigned long valve = tree.AddTaComp("Plant", "Unit-100", "V-102", nullptr, nullptr);
  const unsigned long stream = tree.AddProcessStream("Plant", "Feed", nullptr);
  Check(source == QOR_FIRST_SOURCE_ID, "first source gets the first source id");
  Check(area == QOR_FIRST_AREA_ID, "first area gets the first area id");
  Check(model == QOR_FIRST_SIM_MODEL_ID, "first simulator model gets the first model id");
  Check(pump == QOR_FIRST_TACOMP_ID && valve == pump + 1, "components get consecutive ids");
  Check(stream == QOR_FIRST_PROCESS_STREAM_ID, "first stream gets the first process stream id");
  Check(tree.AddTaComp("Plant", "Unit-100", "p-101a", nullptr, nullptr) == 0,
        "a name taken in another letter case is refused");

  Check(tree.GetTaCompId("plant", "UNIT-100", "p-101a") == pump, "lookup ignores letter case");
  Check(tree.GetNode(valve) == tree.GetTaCompNode("Plant", "Unit-100", "V-102"),
        "lookup by id and by name give the same node");
  Check(tree.SetMappingLink(model, pump) == 1, "component is mapped to the model");
  Check(tree.IsMappedTaComp(pump) == 1, "mapped component reads as mapped");

  CIdList components;
  tree.GetSourceTaCompIds(source, &components);
  Check(components.GetLength() == 2 && ListHolds(components, pump) && ListHolds(components, valve),
        "the source lists both components");

  // Deleting the model takes the component mapped to it along.
  CIdList report;
  Check(tree.Delete(model, &report) == 1, "model is deleted");
  Check(report.GetLength() == 1 && ListHolds(report, pump), "its mapped component goes with it");
  Check(tree.GetNode(model) == nullptr && tree.GetNode(pump) == nullptr,
        "deleted ids find nothing");
  Check(tree.GetNode(valve) != nullptr, "the unmapped component stays");
  Check(deletionCallbacks == 2, "the callback hears the model and the component");

  CtaString why;
  Check(tree.Validate(&why) == 1, why.Text());

  // A released id is handed out again before a new one.
  Check(tree.AddTaComp("Plant", "Unit-100", "P-101B", nullptr, nullptr) == pump,
        "released component id is reused");
}

// A host's own component map, and the tree's, used across the library's
// boundary: their layout must be the same for the host as for the library,
// whatever standard-library settings the host builds with.
void UseComponentMaps() {
  CtaCompMap own;
  Check(own.AddItem("Area-1", "pump") == 0, "a new map entry is made");
  Check(own.AddDispItem("Area-1", "Feed pump") == 0, "a new display entry is made");
  CtaCompMap copy(own);
  CStrList items;
  Check(copy.GetOneList("Area-1", items, 0) == 1 && items.GetFirst() != nullptr &&
            std::strcmp(CStrList::Text(items.GetFirst()), "pump") == 0,
        "a copied map holds the texts");

  CQORObjTree tree;
  tree.AddSource("Plant", nullptr, QOR_ORIGIN_USER);
  tree.AddArea("Plant", "Unit-100", nullptr, QOR_ORIGIN_USER);
  tree.AddTaComp("Plant", "Unit-100", "TAVRIN-U100-EQP-101A", "Feed pump", nullptr);
  const CQORObjTree& view = tree;
  CStrList shown;
  Check(view.GetCmpMap().GetOneList("Unit-100", shown, 1) == 1 && shown.GetFirst() != nullptr &&
            std::strcmp(CStrList::Text(shown.GetFirst()), "Feed pump") == 0,
        "the tree's map holds the component's display text");
}

}  // namespace

int main() {
  BuildFindAndDelete();
  UseComponentMaps();
  if (failures != 0) {
    std::fprintf(stderr, "consumer host: %d check(s) failed\n", failures);
    return 1;
  }
  std::printf("consumer host: all checks passed\n");
  return 0;
}
