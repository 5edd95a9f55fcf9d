// The program read backward: a byte program (Program.h) whose every match,
// read from its end to its start, is a match of the program it was made
// from, and the other way round. The lazy DFA (LazyDfa.h) runs it from the
// end of a match towards the subject's start to find where the match begins.
//
// Only what a match may span is kept: sequences are reversed, texts read
// from their last byte, every choice, repeat and loop keeps its alternatives
// and counts; group marks and comments are dropped, since the backward pass
// finds no groups, and the order of preference no longer counts (the pass
// looks for the farthest start). Anchors and word edges stay as they are:
// each tests the subject around a position, whichever way it is read.
// States are made of it with TDirection::Backward (LinearProgram.h), which
// puts the pair test of a '.' after its byte.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace morvane {

// The reversed program of a program that the linear path takes
// (TakesLinearPath), as the compiler would lay it out.
std::vector<std::uint8_t> ReverseProgram(std::span<const std::uint8_t> program);

}  // namespace morvane
