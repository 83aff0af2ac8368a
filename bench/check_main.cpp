// The check run: one script of operations on the library, baseline (a) and
// baseline (c), each writing down everything observable (results, ids,
// reports, listings, callbacks and component map lists); the three records
// must be equal, or the benchmarks would compare different work. Exits 0
// when they are, else prints the first difference and exits 1.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "implementations.h"
#include "project_shape.h"

namespace bench {
namespace {

// The record the running script writes to; the callbacks are plain
// functions, so they reach it through this pointer, set for one run.
std::vector<std::string>* record = nullptr;

// Every observation goes through here, so the order of calls is the order of the record. `record`
// must be set: a callback arriving outside a run would dereference null.
void Write(const std::string& line) {
  record->push_back(line);
}

// The library's enum is written as its number, so this line and the one from `RecordHostEvent`
// match character for character when id and reason are equal.
void RecordLibraryEvent(unsigned long id, enumQORObjTreeReason reason) {
  Write("callback " + std::to_string(id) + " " + std::to_string(static_cast<int>(reason)));
}
void RecordHostEvent(unsigned long id, int reason) {
  Write("callback " + std::to_string(id) + " " + std::to_string(reason));
}
// The overloads hide the two callback types, so `RunScript` can call `Listen` on whichever tree it
// is instantiated for.
void Listen(CQORObjTree& tree) {
  tree.SetCallBack(RecordLibraryEvent);
}
void Listen(BaselineTree& tree) {
  tree.SetCallBack(RecordHostEvent);
}
void Listen(ExpertTree& tree) {
  tree.SetCallBack(RecordHostEvent);
}

// Order counts: the ids are written as the list gives them, so equal sets in different orders
// differ. An empty list leaves just the label and colon.
template <class Impl>
void WriteIds(const std::string& what, const typename Impl::IdList& list) {
  std::string line = what + ":";
  for (std::uint64_t id : Impl::Ids(list)) line += " " + std::to_string(id);
  Write(line);
}

// Everything a tree shows of its contents: the listings, each source's
// impact list, and each area's two component map lists.
template <class Impl>
void WriteContents(typename Impl::Tree& tree, const ProjectShape& shape, const char* which) {
  Write(std::string("contents of ") + which);
  typename Impl::IdList all;
  Impl::ListTaComps(tree, all);
  WriteIds<Impl>("components", all);
  // The loops follow the shape, not the tree, so a source or area deleted by the script still gets
  // its line, marked "(none)" when the call finds nothing.
  for (std::size_t s = 0; s < shape.Sources().size(); ++s) {
    typename Impl::IdList impact;
    bool found = Impl::SourceImpact(tree, SourceIdOf(s), impact);
    WriteIds<Impl>("impact of source " + std::to_string(s) + (found ? "" : " (none)"), impact);
  }
  for (std::size_t a = 0; a < shape.Areas().size(); ++a) {
    typename Impl::IdList list;
    bool found = Impl::ListAreaTaComps(tree, AreaIdOf(a), list);
    WriteIds<Impl>("area " + std::to_string(a) + (found ? "" : " (none)"), list);
    // Selector 0 is the item texts, 1 the display texts. The area is addressed by name here but by
    // id above, so once a new area reuses a released id the two lines may describe different
    // areas.
    for (int selector = 0; selector < 2; ++selector) {
      std::string line = "map " + std::to_string(a) + "/" + std::to_string(selector) + ":";
      for (const std::string& text : Impl::MapList(tree, shape.Areas()[a].name, selector)) {
        line += " " + text;
      }
      Write(line);
    }
  }
}

// The line is written after `Delete` returns, so the callbacks of the cascade stand before it in
// the record.
template <class Impl>
void WriteDeletion(typename Impl::Tree& tree, std::uint32_t id) {
  typename Impl::IdList report;
  bool deleted = Impl::Delete(tree, id, &report);
  WriteIds<Impl>("delete " + std::to_string(id) + (deleted ? "" : " (nothing)"), report);
}

// Runs the whole script on one implementation. `record` points at the local `lines`, so runs must
// follow one another and never nest.
template <class Impl>
std::vector<std::string> RunScript(const ProjectShape& shape) {
  std::vector<std::string> lines;
  record = &lines;
  std::unique_ptr<typename Impl::Tree> tree = Impl::MakeTree();
  Listen(*tree);
  Write(Impl::Fill(*tree, shape) ? "filled" : "filling failed");
  WriteContents<Impl>(*tree, shape, "the filled tree");
  // Both lookups must lead to the same node: a name lookup that returns a different node than the
  // id counts as "lost", just like null.
  for (std::size_t p = 0; p < 64; ++p) {
    const ProjectShape::NameProbe& probe = shape.NameProbes()[p];
    const auto* byName = Impl::GetTaCompNode(*tree, probe);
    const auto* byId = Impl::GetNode(*tree, TaCompIdOf(probe.component));
    Write("probe " + std::to_string(p) +
          (byName != nullptr && byName == byId ? " found" : " lost"));
  }
  // Taken before the deletions, so the later listing of the copy shows whether changes to the
  // original leak into it.
  std::unique_ptr<typename Impl::Tree> copy = Impl::Copy(*tree);
  for (std::size_t v = 0; v < 24; ++v)
    WriteDeletion<Impl>(*tree, TaCompIdOf(shape.ComponentVictims()[v]));
  for (std::size_t v = 0; v < 6; ++v)
    WriteDeletion<Impl>(*tree, SimModelIdOf(shape.SimModelVictims()[v]));
  // A small project has fewer areas than the script would delete: one of
  // them stays for the additions below.
  const std::vector<std::uint32_t>& areaVictims = shape.AreaVictims();
  // Needs at least one victim, as size() - 1 would wrap at 0. With 3 victims, 2 are deleted and
  // index 2 serves the additions; with 5 or more, 0 to 2 are deleted and index 4 serves.
  const std::size_t areaDeletions = std::min<std::size_t>(3, areaVictims.size() - 1);
  for (std::size_t v = 0; v < areaDeletions; ++v)
    WriteDeletion<Impl>(*tree, AreaIdOf(areaVictims[v]));
  WriteDeletion<Impl>(*tree, SourceIdOf(shape.Sources().size() - 1));
  WriteContents<Impl>(*tree, shape, "the tree after the deletions");
  // Additions after deletions take released ids, oldest first.
  const ProjectShape::Area& area =
      shape.Areas()[areaVictims[std::min<std::size_t>(4, areaVictims.size() - 1)]];
  const char* source = shape.Sources()[area.source].name;
  for (int i = 0; i < 6; ++i) {
    std::string name = "Added_component_number_" + std::to_string(i);
    Write("added " +
          std::to_string(tree->AddTaComp(source, area.name, name.c_str(), "Added", "M")));
  }
  Write("added model " +
        std::to_string(tree->AddSimModel(source, area.name, "Added_model", "A", "M")));
  Write("added area " +
        std::to_string(tree->AddArea(source, "Added_area", "A", QOR_ORIGIN_SIMULATOR)));
  WriteContents<Impl>(*tree, shape, "the tree after the additions");
  WriteContents<Impl>(*copy, shape, "the copy");
  // The assignment brings back what the script deleted. The same addition to both trees afterwards
  // shows whether the id ranges were carried over too.
  Impl::Assign(*tree, *copy);
  WriteContents<Impl>(*tree, shape, "the tree assigned the copy");
  Write("added to the tree " +
        std::to_string(tree->AddTaComp(source, area.name, "Again_1", "", "")));
  Write("added to the copy " +
        std::to_string(copy->AddTaComp(source, area.name, "Again_1", "", "")));
  typename Impl::IdList report;
  // Emptying the tree here matters for its destruction too: it still has its callback when it goes
  // out of scope, after `record` is null, so no object may be left to report.
  Impl::DeleteAll(*tree, &report);
  WriteIds<Impl>("deleted all sources", report);
  WriteContents<Impl>(*tree, shape, "the emptied tree");
  // Set before the reset so that callbacks made while the copy is destroyed enter the record ahead
  // of "copy destroyed".
  Listen(*copy);
  copy.reset();
  Write("copy destroyed");
  record = nullptr;
  return lines;
}

bool Same(const char* name, const std::vector<std::string>& expected,
          const std::vector<std::string>& actual) {
  // With the variable set, both records are written side by side, library on the left, each line
  // cut to 120 characters. Each call rewrites the file.
  if (std::getenv("QORTREE_CHECK_DUMP") != nullptr) {
    std::FILE* out = std::fopen(std::getenv("QORTREE_CHECK_DUMP"), "w");
    for (std::size_t i = 0; i < expected.size() || i < actual.size(); ++i) {
      std::fprintf(out, "%.120s | %.120s\n", i < expected.size() ? expected[i].c_str() : "",
                   i < actual.size() ? actual[i].c_str() : "");
    }
    std::fclose(out);
  }
  // Runs to the longer record's end, so a record that stops early differs at its first absent
  // line, shown as "(end)". Whole lines are compared; only the printed text is cut, to 300
  // characters.
  for (std::size_t i = 0; i < expected.size() || i < actual.size(); ++i) {
    const char* want = i < expected.size() ? expected[i].c_str() : "(end)";
    const char* got = i < actual.size() ? actual[i].c_str() : "(end)";
    if (std::string(want) != got) {
      std::printf("%s differs from the library at line %zu:\n  library: %.300s\n  %s: %.300s\n",
                  name, i + 1, want, name, got);
      return false;
    }
  }
  return true;
}

int Check() {
  bool same = true;
  for (Layout layout : {Layout::kSorted, Layout::kShuffled, Layout::kSmallAreas}) {
    for (std::size_t n : {std::size_t{1200}, std::size_t{3000}}) {
      // One shape serves all three runs, so they get identical names and victims.
      ProjectShape shape(layout, n);
      std::vector<std::string> library = RunScript<Library>(shape);
      std::printf("layout %d, %zu components: %zu observations\n", static_cast<int>(layout), n,
                  library.size());
      // `Same` stands left of `&&` so that it is evaluated even after an earlier mismatch;
      // swapped, the first failure would silence the later comparisons.
      same = Same("baseline (a)", library, RunScript<Baseline>(shape)) && same;
      same = Same("baseline (c)", library, RunScript<Expert>(shape)) && same;
    }
  }
  std::printf(same ? "check passed: the three trees did the same work\n" : "check FAILED\n");
  return same ? 0 : 1;
}

}  // namespace
}  // namespace bench

int main() {
  return bench::Check();
}
