// Every benchmark figure is printed as one line with its goal and a verdict,
// e.g. "game core: 212,800 games/s (goal >= 100,000) ok", so that `make bench`
// can gather them all at its end. A figure that depends on the machine's load
// is a ratio to a baseline measured in the same run, e.g. "1.32x (goal <= 1.50x)".
#pragma once

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace karune::bench {

// 1234567.8 with 0 decimals -> "1,234,568".
inline std::string Number(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, std::fabs(v));
  std::string digits = buf;
  const size_t dot = digits.find('.');
  std::string whole = digits.substr(0, dot),
              frac = dot == std::string::npos ? "" : digits.substr(dot);
  for (int i = static_cast<int>(whole.size()) - 3; i > 0; i -= 3)
    whole.insert(static_cast<size_t>(i), ",");
  return (v < 0 ? "-" : "") + whole + frac;
}

struct Figure {
  std::string name;  // "game core"
  double value;
  std::string unit;  // "games/s"
  bool atLeast;      // the goal is a floor (>=) or a ceiling (<=)
  double goal;
  int decimals = 0;
  std::string note;        // printed after the value, e.g. "(p50 120 us)"
  bool reference = false;  // printed for comparison only: no goal, no verdict

  bool Met() const { return atLeast ? value >= goal : value <= goal; }
  std::string Line() const {
    std::string l = name + ": " + Number(value, decimals) + Unit(unit);
    if (!note.empty()) l += " " + note;
    if (reference) return l + " (for comparison)";
    l += std::string(" (goal ") + (atLeast ? ">= " : "<= ") + Number(goal, decimals) + Unit(unit) +
         ") " + (Met() ? "ok" : "MISSED");
    return l;
  }
  // "x" for a ratio sticks to its number: "1.32x".
  static std::string Unit(const std::string& u) { return u.empty() ? "" : u == "x" ? u : " " + u; }
};

inline void Print(const Figure& f) {
  std::printf("%s\n", f.Line().c_str());
  std::fflush(stdout);
}

// A figure printed for comparison only: what a goal's figure depends on,
// measured another way. It carries no goal and no verdict.
inline Figure Reference(const std::string& name, double value, const std::string& unit,
                        int decimals, const std::string& note = "") {
  return {name, value, unit, false, 0, decimals, note, true};
}
inline void PrintReference(const std::string& name, double value, const std::string& unit,
                           int decimals, const std::string& note = "") {
  Print(Reference(name, value, unit, decimals, note));
}

// Figures gathered while a benchmark library run prints its own table,
// printed together after it.
inline std::vector<Figure>& Pending() {
  static std::vector<Figure> figures;
  return figures;
}
// A benchmark function may run several times; its last run's figure counts.
inline void Later(Figure f) {
  for (Figure& old : Pending()) {
    if (old.name == f.name) {
      old = std::move(f);
      return;
    }
  }
  Pending().push_back(std::move(f));
}
inline void PrintPending() {
  for (const Figure& f : Pending()) Print(f);
  Pending().clear();
}

}  // namespace karune::bench
