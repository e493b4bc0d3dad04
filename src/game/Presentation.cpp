/*
 * Turns each presentation call into one line of text and appends it to calls, so a run can be
 * compared as a list of strings. Nothing is drawn, played or waited for, and the list grows until
 * its owner clears it.
 */
#include "Presentation.h"

namespace karune {

namespace {
// Puts one space before each argument: DrawTableCell with 19 and 52 gives "DrawTableCell 19 52".
std::string Join(std::string_view name, std::initializer_list<std::string> args) {
  std::string s(name);
  for (const auto& a : args) {
    s += ' ';
    s += a;
  }
  return s;
}
std::string N(int v) {
  return std::to_string(v);
}
std::string Q(std::string_view t) {
  // The quotes keep a blanked panel visible, as in SetSeatName 4 "". Quotes inside the text are
  // not escaped.
  return "\"" + std::string(t) + "\"";
}
}  // namespace

void RecordingPresentation::ResetSeatDisplay() {
  calls.push_back("ResetSeatDisplay");
}
void RecordingPresentation::DrawTableCell(int code, int image) {
  calls.push_back(Join("DrawTableCell", {N(code), N(image)}));
}
void RecordingPresentation::DrawSeatHand(const SeatHand& hand) {
  // Cards and faceUp are left out, so hands that differ only in those record alike.
  calls.push_back(Join("DrawSeatHand", {N(hand.seat)}));
}
void RecordingPresentation::SetSeatName(int position, std::string_view text) {
  calls.push_back(Join("SetSeatName", {N(position), Q(text)}));
}
void RecordingPresentation::SetSeatScore(int position, std::string_view text) {
  calls.push_back(Join("SetSeatScore", {N(position), Q(text)}));
}
void RecordingPresentation::ShowRank(int position, std::string_view text) {
  calls.push_back(Join("ShowRank", {N(position), Q(text)}));
}
void RecordingPresentation::HideRanks() {
  calls.push_back("HideRanks");
}
void RecordingPresentation::SetTurnHighlight(int position, bool on) {
  calls.push_back(Join("SetTurnHighlight", {N(position), on ? "on" : "off"}));
}
void RecordingPresentation::DrawPassTokens(int position, int number) {
  calls.push_back(Join("DrawPassTokens", {N(position), N(number)}));
}
void RecordingPresentation::BurnPassToken(int index) {
  calls.push_back(Join("BurnPassToken", {N(index)}));
}
void RecordingPresentation::PlayCue(int cue) {
  calls.push_back(Join("PlayCue", {N(cue)}));
}
void RecordingPresentation::Pause(int milliseconds) {
  // Only the length is noted; the call returns at once.
  calls.push_back(Join("Pause", {N(milliseconds)}));
}

}  // namespace karune
