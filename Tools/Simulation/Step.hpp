#pragma once
// One step of a simulated run: what happens (a verb of the vocabulary), the choices it makes
// (each a fraction in [0, 1), read as a choice among what exists when the step runs, so that a
// step still means something after the steps before it were dropped), and how much virtual time
// passes after it. A step is written as one line of text, "verb 0.1234 0.5 +0.250", which reads
// back as the same step: a run's steps are its replay.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velvix::simulation {

struct Step {
  std::string verb;
  std::vector<double> choices;  // each in [0, 1), four decimals
  double pause = 0;             // virtual seconds that pass after it, millisecond precision

  // The choice `index` as one of `count` (0 when there is no such choice or nothing to choose).
  std::size_t pick(std::size_t index, std::size_t count) const;
  double fraction(std::size_t index, double otherwise = 0.5) const;

  std::string text() const;
  // The step a line of text says, or nothing with `error` saying why.
  static std::optional<Step> parse(const std::string& line, std::string* error);
  bool operator==(const Step&) const = default;
};

// The run's random numbers: the same seed gives the same numbers on every machine.
class Random {
 public:
  explicit Random(std::uint64_t seed);
  std::uint64_t next();
  // A fraction in [0, 1) with four decimals, as a step's choices are kept.
  double choice();
  double uniform(double low, double high);
  bool chance(double probability);

 private:
  std::uint64_t state_;
};

}  // namespace velvix::simulation
