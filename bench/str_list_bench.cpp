// CStrList on its own, at the sizes the component map gives it: a handful of
// texts, one area's (1000 components, two texts each) and a large list.
//
// Appending, deleting in the order of appending (what a cascade does to an
// area's texts), deleting in the reverse order (every delete then has to look
// its text up) and copying. Each iteration builds what it needs untimed and
// times only its own step (UseManualTime).
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "talista/str_list.h"

namespace bench {
namespace {

// Texts shaped like an area's map texts: item texts ("000457_PmP") and
// display names alternate, as filling a tree adds them.
std::vector<std::string> MapTexts(std::size_t count) {
  static const char* const kKinds[] = {"PmP", "tNk", "VlV", "hEx"};
  std::vector<std::string> texts;
  texts.reserve(count);
  for (std::size_t i = 0; texts.size() < count; ++i) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%06zu_%s", i, kKinds[i % 4]);
    texts.emplace_back(buffer);
    if (texts.size() == count) break;
    std::snprintf(buffer, sizeof buffer, "Equipment %zu of the area", i);
    texts.emplace_back(buffer);
  }
  return texts;
}

std::unique_ptr<CStrList> Filled(const std::vector<std::string>& texts) {
  auto list = std::make_unique<CStrList>();
  for (const std::string& text : texts) list->AddText(text.c_str());
  return list;
}

void StrListSizes(benchmark::internal::Benchmark* family) {
  family->Arg(8)->Arg(2000)->Arg(100000);
}

void BM_StrListAppend(benchmark::State& state) {
  const std::vector<std::string> texts = MapTexts(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    CStrList list;
    state.SetIterationTime(SecondsOf([&] {
      for (const std::string& text : texts) list.AddText(text.c_str());
    }));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StrListAppend)->Apply(StrListSizes)->UseManualTime();

void BM_StrListDeleteInOrder(benchmark::State& state) {
  const std::vector<std::string> texts = MapTexts(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    std::unique_ptr<CStrList> list = Filled(texts);
    state.SetIterationTime(SecondsOf([&] {
      for (const std::string& text : texts) list->Delete(text.c_str());
    }));
    if (list->IsEmpty() == 0) state.SkipWithError("a text was not deleted");
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StrListDeleteInOrder)->Apply(StrListSizes)->UseManualTime();

void BM_StrListDeleteReversed(benchmark::State& state) {
  const std::vector<std::string> texts = MapTexts(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    std::unique_ptr<CStrList> list = Filled(texts);
    state.SetIterationTime(SecondsOf([&] {
      for (auto text = texts.rbegin(); text != texts.rend(); ++text) list->Delete(text->c_str());
    }));
    if (list->IsEmpty() == 0) state.SkipWithError("a text was not deleted");
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StrListDeleteReversed)->Apply(StrListSizes)->UseManualTime();

void BM_StrListCopy(benchmark::State& state) {
  const std::vector<std::string> texts = MapTexts(static_cast<std::size_t>(state.range(0)));
  const std::unique_ptr<CStrList> original = Filled(texts);
  for (auto _ : state) {
    std::unique_ptr<CStrList> copy;
    state.SetIterationTime(SecondsOf([&] { copy = std::make_unique<CStrList>(*original); }));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StrListCopy)->Apply(StrListSizes)->UseManualTime();

}  // namespace
}  // namespace bench
