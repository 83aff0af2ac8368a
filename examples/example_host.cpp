// The example host: how an application uses qortree.
//
//   qortree_example_host             builds a small plant project, printing
//                                    each callback as it arrives, prints the
//                                    tree, then walks through impact
//                                    analysis, a deletion with its report,
//                                    mapping links, a snapshot copy, why an
//                                    add was refused, an undo that a view
//                                    follows through its callback, and
//                                    saving the project to a file and
//                                    loading it back into a fresh tree
//   qortree_example_host --dot FILE  the same, and writes the filled tree to
//                                    FILE as a Graphviz DOT graph
//   qortree_example_host 1000000     fills a tree of that many components and
//                                    times the filling, a round of lookups by
//                                    id and by name, and the destruction
//
// It uses only the public API, as a host would.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "plant_project.h"
#include "qortree.h"
#include "scale_run.h"
#include "tree_dot.h"
#include "tree_outline.h"
#include "tree_text.h"

namespace {

void PrintStep(const char* title) {
  std::printf("\n== %s ==\n", title);
}

// ---- Impact analysis -------------------------------------------------------------
// Before deleting, a host asks what the deletion would take along.

void ShowImpact(const CQORObjTree& tree) {
  PrintStep("What a deletion would take along");
  const unsigned long area = tree.GetAreaId("Simulator-Case", "Area100");
  CIdList areaImpact;
  tree.GetImpactIds(area, &areaImpact);
  std::printf("GetImpactIds(%s): what the area holds\n", Describe(tree, area).c_str());
  PrintIds(tree, areaImpact);

  const unsigned long model = tree.GetSimModelId("Simulator-Case", "Area100", "E-102");
  CIdList modelImpact;
  tree.GetImpactIds(model, &modelImpact);
  std::printf("GetImpactIds(%s): the components mapped to it, from any area\n",
              Describe(tree, model).c_str());
  PrintIds(tree, modelImpact);
  std::printf("(so deleting the area also takes E-102B of Operator-Input/Area100 along)\n");

  // The confirmation a host shows before it deletes: the preview lists
  // exactly what the deletion would report, the mapped components of other
  // areas included.
  CIdList preview;
  tree.GetDeletionIds(area, &preview);
  std::printf("GetDeletionIds(%s): \"this will delete %llu more objects\"\n",
              Describe(tree, area).c_str(), static_cast<unsigned long long>(preview.GetLength()));
  PrintIds(tree, preview);
}

// ---- Deletion with a report --------------------------------------------------------

bool DeleteSourceWithReport(CQORObjTree& tree, const char* source) {
  const unsigned long id = tree.GetSourceId(source);
  PrintStep("Deleting a source");
  std::printf("Delete(%s, &report); the callbacks as they arrive:\n", Describe(tree, id).c_str());
  CIdList report;
  const int done = tree.Delete(id, &report);
  std::printf("Delete gave %d. The report, every id taken along (the kind tells by the range):\n",
              done);
  PrintIds(tree, report);
  return done == 1 && tree.GetSourceId(source) == 0;
}

// ---- Mapping and re-mapping --------------------------------------------------------

void PrintMappingState(const CQORObjTree& tree, unsigned long component, unsigned long model1,
                       unsigned long model2) {
  unsigned long parent = 0;
  if (tree.GetTaCompSimParent(component, parent) != 0) {
    std::printf("  GetTaCompSimParent: %s\n", Describe(tree, parent).c_str());
  } else {
    std::printf("  GetTaCompSimParent: 0, not mapped\n");
  }
  for (unsigned long model : {model1, model2}) {
    CIdList mapped;
    tree.GetSimModelMapIds(model, &mapped);
    std::printf("  GetSimModelMapIds(%s):\n", Describe(tree, model).c_str());
    PrintIds(tree, mapped);
  }
}

// A component is mapped to one model at most: linking it to a second model
// takes it out of the first one's links.
bool MapAndRemap(CQORObjTree& tree) {
  PrintStep("Mapping and re-mapping a component");
  const std::string name = ComponentName("Area100", "P-105A");
  const unsigned long component = tree.GetTaCompId("Operator-Input", "Area100", name.c_str());
  const unsigned long model1 = tree.GetSimModelId("Simulator-Case", "Area100", "P-101");
  const unsigned long model2 = tree.GetSimModelId("Simulator-Case", "Area200", "P-201");
  std::printf("Before, %s:\n", Describe(tree, component).c_str());
  PrintMappingState(tree, component, model1, model2);

  const int first = tree.SetMappingLink(model1, component);
  std::printf("SetMappingLink(P-101, P-105A) gave %d:\n", first);
  PrintMappingState(tree, component, model1, model2);

  const int second = tree.SetMappingLink(model2, component);
  std::printf("SetMappingLink(P-201, P-105A) gave %d:\n", second);
  PrintMappingState(tree, component, model1, model2);

  unsigned long parent = 0;
  return first == 1 && second == 1 && tree.GetTaCompSimParent(component, parent) == 1 &&
         parent == model2;
}

// ---- A snapshot copy ---------------------------------------------------------------

bool ShowSnapshotIsIndependent(const CQORObjTree& tree) {
  PrintStep("A snapshot copy");
  const TreeCounts before = CountObjects(tree);
  // Deep and independent, with the same ids; the copy has no callback, so
  // nothing below prints a callback line.
  CQORObjTree snapshot(tree);
  const unsigned long area = snapshot.GetAreaId("Simulator-Case", "Area100");
  CIdList report;
  snapshot.Delete(area, &report);
  std::printf(
      "CQORObjTree snapshot(tree); snapshot.Delete(area %lu Simulator-Case/Area100) took %lu "
      "ids along.\n",
      area, static_cast<unsigned long>(report.GetLength()));

  const TreeCounts after = CountObjects(tree);
  PrintCounts("original:", after);
  PrintCounts("snapshot:", CountObjects(snapshot));
  const std::string spare = ComponentName("Area100", "E-102B");
  std::printf("  Operator-Input/Area100/%s: original %lu, snapshot %lu (taken along by E-102)\n",
              spare.c_str(), tree.GetTaCompId("Operator-Input", "Area100", spare.c_str()),
              snapshot.GetTaCompId("Operator-Input", "Area100", spare.c_str()));
  std::printf("  Simulator-Case/Area100: original %lu, snapshot %lu\n",
              tree.GetAreaId("Simulator-Case", "Area100"),
              snapshot.GetAreaId("Simulator-Case", "Area100"));
  const bool unchanged = before == after;
  std::printf("The original is %s.\n", unchanged ? "as it was" : "CHANGED");
  return unchanged;
}

// ---- Why an add was refused ---------------------------------------------------------
// A refused add gives 0; LastFailure() tells the user why.

const char* FailureText(enumQORFailure failure) {
  switch (failure) {
    case QOR_FAILURE_NONE:
      return "done";
    case QOR_FAILURE_NO_SOURCE:
      return "there is no such source";
    case QOR_FAILURE_NO_AREA:
      return "the source has no such area";
    case QOR_FAILURE_NO_CONTAINER:
      return "the area lacks its container";
    case QOR_FAILURE_NO_OBJECT:
      return "there is no such object";
    case QOR_FAILURE_NAME_TAKEN:
      return "the name is taken";
    case QOR_FAILURE_NO_NAME:
      return "a name is missing";
    case QOR_FAILURE_BAD_CLASS:
      return "that is no stream class";
    case QOR_FAILURE_RANGE_EXHAUSTED:
      return "no id is left for that kind";
    case QOR_FAILURE_LOCKED:
      return "a deletion is running";
    case QOR_FAILURE_NO_LIST:
      return "a list is missing";
    case QOR_FAILURE_IO:
      return "the file could not be opened, written or read";
    case QOR_FAILURE_BAD_SNAPSHOT:
      return "that is no valid snapshot (or the tree fails Validate)";
    case QOR_FAILURE_NO_STEP:
      return "there is nothing to undo or redo";
    case QOR_FAILURE_JOURNAL_MISMATCH:
      return "the tree was changed behind the undo journal's back";
    default:
      return "some other reason";
  }
}

bool ExplainRefusals(CQORObjTree& tree) {
  PrintStep("Why an add was refused");
  const std::string name = ComponentName("Area100", "P-105A");
  const unsigned long taken =
      tree.AddTaComp("Operator-Input", "AREA100", name.c_str(), nullptr, nullptr);
  const enumQORFailure takenWhy = tree.LastFailure();
  std::printf("AddTaComp(Operator-Input, AREA100, %s) gave %lu: %s\n", name.c_str(), taken,
              FailureText(takenWhy));
  const unsigned long lost =
      tree.AddTaComp("Operator-Input", "Area999", name.c_str(), nullptr, nullptr);
  const enumQORFailure lostWhy = tree.LastFailure();
  std::printf("AddTaComp(Operator-Input, Area999, ...) gave %lu: %s\n", lost, FailureText(lostWhy));
  return taken == 0 && takenWhy == QOR_FAILURE_NAME_TAKEN && lost == 0 &&
         lostWhy == QOR_FAILURE_NO_AREA;
}

// ---- Undo with a view that mirrors the tree ------------------------------------------
// A view kept up to date through the callback with context: the context is
// the view, the tree says which tree calls, and an assignment (the undo)
// tells the view to rebuild itself.

struct ComponentView {
  long components = 0;
  int rebuilt = 0;

  void Rebuild(const CQORObjTree& tree) {
    CIdList all;
    tree.GetTreeTaCompIds(&all);
    components = static_cast<long>(all.GetLength());
    ++rebuilt;
  }
  static void Hook(CQORObjTree* tree, unsigned long, enumQORObjTreeReason reason, void* context) {
    auto* view = static_cast<ComponentView*>(context);
    if (reason == QOR_REASON_TACOMP_ADDED) ++view->components;
    if (reason == QOR_REASON_TACOMP_DELETED) --view->components;
    if (reason == QOR_REASON_TREE_REPLACED) view->Rebuild(*tree);
  }
};

bool UndoWithAView(CQORObjTree& tree) {
  PrintStep("Undo through a snapshot, with a view that follows");
  ComponentView view;
  view.Rebuild(tree);
  tree.SetCallBackEx(&ComponentView::Hook, &view);
  const CQORObjTree snapshot(tree);
  const long before = view.components;
  tree.Delete(tree.GetAreaId("Simulator-Case", "Area100"));
  std::printf("After deleting Simulator-Case/Area100 the view counts %ld components (was %ld).\n",
              view.components, before);
  tree = snapshot;
  std::printf("After tree = snapshot the view rebuilt itself and counts %ld components.\n",
              view.components);
  // The view goes with this function: the tree must not call it any more.
  tree.SetCallBack(&PrintCallback);
  return view.components == before && view.rebuilt == 2;
}

// ---- Undo and redo in an editor -------------------------------------------------------
// The tree's own journal: each action is one step, an import of many objects
// is grouped into one, and the view hears Undo and Redo as it hears the
// actions themselves. A step keeps only what it changed.

int AppendBytes(const void* bytes, std::size_t size, void* context) {
  static_cast<std::string*>(context)->append(static_cast<const char*>(bytes), size);
  return 1;
}

std::string SnapshotBytes(const CQORObjTree& tree) {
  std::string bytes;
  tree.Save(&AppendBytes, &bytes);
  return bytes;
}

bool UndoAndRedoInAnEditor(CQORObjTree& tree) {
  PrintStep("Undo and redo in an editor");
  ComponentView view;
  view.Rebuild(tree);
  tree.SetCallBackEx(&ComponentView::Hook, &view);
  tree.EnableUndo(50);
  const std::string start = SnapshotBytes(tree);
  const long before = view.components;

  // The user deletes an area.
  tree.Delete(tree.GetAreaId("Simulator-Case", "Area200"));
  const long afterDeletion = view.components;
  // An import: a new area with its components, one step for the user.
  tree.BeginUndoStep();
  tree.AddArea("Operator-Input", "Area950", "Imported area", QOR_ORIGIN_IMPORT);
  for (const char* tag : {"P-901", "P-902", "V-903"}) {
    const std::string name = ComponentName("Area950", tag);
    tree.AddTaComp("Operator-Input", "Area950", name.c_str(), tag, nullptr);
  }
  tree.EndUndoStep();
  const std::string imported = SnapshotBytes(tree);
  std::printf(
      "Deleted Simulator-Case/Area200 (%ld components -> %ld), imported 3 components "
      "(-> %ld): %zu steps to undo.\n",
      before, afterDeletion, view.components, tree.UndoSteps());

  // Undo both, then redo both: the view follows, the ids come back.
  const bool undone = tree.Undo() == 1 && tree.Undo() == 1;
  const bool asAtStart = SnapshotBytes(tree) == start;
  std::printf("Undo, Undo: the view counts %ld components; the tree is %s.\n", view.components,
              asAtStart ? "exactly as at the start" : "NOT AS IT WAS");
  const bool redone = tree.Redo() == 1 && tree.Redo() == 1;
  const bool asImported = SnapshotBytes(tree) == imported;
  std::printf("Redo, Redo: the view counts %ld components; the tree is %s.\n", view.components,
              asImported ? "exactly as after the import" : "NOT AS IT WAS");
  // Back to the project as it was, for the walk-through that follows.
  tree.Undo();
  tree.Undo();
  tree.EnableUndo(0);
  // The view goes with this function: the tree must not call it any more.
  tree.SetCallBack(&PrintCallback);
  return undone && redone && asAtStart && asImported && view.components == before &&
         afterDeletion < before;
}

// ---- Saving and loading -------------------------------------------------------------
// A host that keeps ids in its own project data saves the tree with the
// project and loads it in the next session: every id names the same object,
// and the next adds hand out the same ids as they would have in this one.

bool SaveAndLoad(CQORObjTree& tree) {
  PrintStep("Saving the project and loading it back");
  const std::string path =
      (std::filesystem::temp_directory_path() / "qortree_plant_project.qsnap").string();
  if (tree.Save(path.c_str()) == 0) {
    std::printf("Save(%s) failed: %s\n", path.c_str(), FailureText(tree.LastFailure()));
    return false;
  }
  CQORObjTree loaded;  // a fresh tree, as in the next session
  if (loaded.Load(path.c_str()) == 0) {
    std::printf("Load(%s) failed: %s\n", path.c_str(), FailureText(loaded.LastFailure()));
    return false;
  }
  std::remove(path.c_str());
  std::printf("Saved to %s and loaded into a fresh tree.\n", path.c_str());
  const std::string pump = ComponentName("Area100", "P-101A");
  const unsigned long savedId = tree.GetTaCompId("Simulator-Case", "Area100", pump.c_str());
  const unsigned long loadedId = loaded.GetTaCompId("Simulator-Case", "Area100", pump.c_str());
  std::printf("  Simulator-Case/Area100/%s: saved %lu, loaded %lu\n", pump.c_str(), savedId,
              loadedId);
  // The Legacy-Import source was deleted above: its ids wait on the free
  // lists, and both trees hand them out again in the same order.
  CQORObjTree original(tree);
  const unsigned long nextSaved = original.AddSource("Next-Session", nullptr, QOR_ORIGIN_USER);
  const unsigned long nextLoaded = loaded.AddSource("Next-Session", nullptr, QOR_ORIGIN_USER);
  std::printf("  the next source added: %lu in the saved tree, %lu in the loaded one\n", nextSaved,
              nextLoaded);
  const bool same = savedId == loadedId && savedId != 0 && nextSaved == nextLoaded;
  std::printf("The ids %s.\n", same ? "survived" : "DID NOT SURVIVE");
  return same;
}

// ---- The walk-through --------------------------------------------------------------

bool WriteDotFile(const CQORObjTree& tree, const char* path) {
  std::ofstream out(path);
  if (out) WriteDot(tree, out);
  out.close();
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", path);
    return false;
  }
  std::printf("\nWrote the tree as a DOT graph to %s\n", path);
  return true;
}

bool IsConsistent(const CQORObjTree& tree) {
  CtaString why;
  if (tree.Validate(&why) == 1) return true;
  std::printf("the tree is inconsistent: %s\n", why.Text());
  return false;
}

int RunPlantProject(const char* dotPath) {
  CQORObjTree tree;
  tree.SetCallBack(&PrintCallback);
  PrintStep("Building the plant project");
  const int refused = BuildPlantProject(tree);
  if (refused != 0) std::printf("the tree refused %d of the project's objects\n", refused);

  PrintStep("The tree");
  PrintOutline(tree);
  std::printf("\nThe component map of one area:\n");
  PrintComponentMap(tree, "Area900");
  if (dotPath != nullptr && !WriteDotFile(tree, dotPath)) return 1;

  ShowImpact(tree);
  bool ok = refused == 0;
  ok = DeleteSourceWithReport(tree, "Legacy-Import") && ok;
  ok = MapAndRemap(tree) && ok;
  ok = ShowSnapshotIsIndependent(tree) && ok;
  ok = ExplainRefusals(tree) && ok;
  ok = UndoWithAView(tree) && ok;
  ok = UndoAndRedoInAnEditor(tree) && ok;
  ok = SaveAndLoad(tree) && ok;
  ok = IsConsistent(tree) && ok;

  // Destroying a tree deletes everything in it, and the callback would hear
  // every source, area, simulator model and component go: turn it off first.
  tree.SetCallBack(nullptr);
  std::printf("\n%s\n", ok ? "Done." : "Done, with unexpected results (see above).");
  return ok ? 0 : 1;
}

int Usage(const char* program) {
  std::fprintf(stderr, "usage: %s [--dot FILE | COMPONENT-COUNT]\n", program);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return RunPlantProject(nullptr);
  if (std::strcmp(argv[1], "--dot") == 0) {
    return argc == 3 ? RunPlantProject(argv[2]) : Usage(argv[0]);
  }
  char* end = nullptr;
  const unsigned long count = std::strtoul(argv[1], &end, 10);
  if (argc != 2 || end == argv[1] || *end != '\0') return Usage(argv[0]);
  return RunAtScale(count);
}
