// The patterns that the benchmarks run: the grabber's five extractions, written
// out here so that the benchmarks need nothing but the engine, and four more
// that pages are commonly searched with.
#pragma once

#include <array>
#include <string_view>

namespace morvane::bench {

// The grabber's own patterns, character for character.
inline constexpr std::string_view EmailPattern =
    R"~([_a-zA-Z\d\-\.]+@[_a-zA-Z\d\-]+(\.[_a-zA-Z\d\-]+)+)~";
inline constexpr std::string_view DefaultLinkPattern =
    R"~((?i)href=("|#39|)(http://|https://|ftp://|www.|UPD://)([_a-z\d\-]+(\.[_a-z\d\-]+)+)((/[ _a-z\d\-\\\.?=&%://]+)+)*)~";
inline constexpr std::string_view ScriptPattern = R"~(<script([^>]*?)>(.*?)</script>)~";
inline constexpr std::string_view DescriptionPattern =
    R"~(name=("|#39|)description("|#39|) content=("|#39|)(.*?)("|#39|>))~";
inline constexpr std::string_view KeywordsPattern =
    R"~(name=("|#39|)keywords("|#39|) content=("|#39|)(.*?)("|#39|>))~";

static_assert(DefaultLinkPattern.size() == 113, "the link pattern has 113 characters");

struct TBenchPattern {
  std::string_view key;    // short name for command lines and benchmark names
  std::string_view label;  // name in reports
  std::string_view text;   // the pattern, in the engine's own syntax
};

inline constexpr std::array<TBenchPattern, 9> BenchPatterns{{
    {"email", "e-mail", EmailPattern},
    {"links", "links", DefaultLinkPattern},
    {"scripts", "scripts", ScriptPattern},
    {"description", "description", DescriptionPattern},
    {"keywords", "keywords", KeywordsPattern},
    {"title", "<title>(.*?)</title>", R"~(<title>(.*?)</title>)~"},
    {"img", R"~(<img[^>]+src="([^"]+)")~", R"~(<img[^>]+src="([^"]+)")~"},
    {"headings", "<h[1-6][^>]*>(.*?)</h[1-6]>", "<h[1-6][^>]*>(.*?)</h[1-6]>"},
    {"phone", R"~(\d{2,4}[-. ]\d{2,4}[-. ]\d{2,4})~", R"~(\d{2,4}[-. ]\d{2,4}[-. ]\d{2,4})~"},
}};

// The grabber's five come first in BenchPatterns.
inline constexpr std::size_t GrabberPatternCount = 5;

}  // namespace morvane::bench
