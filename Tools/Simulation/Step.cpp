/*
 * Writes and reads a step's one-line form and makes the run's random numbers. text prints each
 * choice with four decimals and the pause with three, and parse rounds what it reads to the same
 * places, so a printed step parses back equal to itself. pick turns a stored fraction into an
 * index among whatever exists when the step runs. Random is a splitmix64 generator, and choice,
 * uniform and chance are each derived from next.
 */
#include "Simulation/Step.hpp"

#include <cmath>
#include <cstdio>
#include <sstream>

namespace velvix::simulation {

std::size_t Step::pick(std::size_t index, std::size_t count) const {
  if (count == 0) return 0;
  const double f = fraction(index, 0);
  // For example, fraction 0.9999 of count 4 gives 3.9996, which is index 3. A product that reaches
  // count, as a fraction rounded up to 1 would, is held to the last index below.
  const auto chosen = static_cast<std::size_t>(f * static_cast<double>(count));
  return chosen < count ? chosen : count - 1;
}

double Step::fraction(std::size_t index, double otherwise) const {
  return index < choices.size() ? choices[index] : otherwise;
}

std::string Step::text() const {
  std::string line = verb;
  char buffer[32];
  for (double c : choices) {
    std::snprintf(buffer, sizeof buffer, " %.4f", c);
    line += buffer;
  }
  std::snprintf(buffer, sizeof buffer, " +%.3f", pause);
  line += buffer;
  return line;
}

std::optional<Step> Step::parse(const std::string& line, std::string* error) {
  std::istringstream in(line);
  Step step;
  // An empty line or one of only blanks has no verb and is refused.
  if (!(in >> step.verb)) {
    if (error) *error = "an empty line";
    return std::nullopt;
  }
  std::string word;
  bool paused = false;
  while (in >> word) {
    if (paused) {
      if (error) *error = "\"" + word + "\" after the pause";
      return std::nullopt;
    }
    // A leading + marks the pause. Once it is read, any later word is refused, so the pause is
    // always last.
    const bool isPause = word.front() == '+';
    const std::string number = isPause ? word.substr(1) : word;
    char* end = nullptr;
    const double value = std::strtod(number.c_str(), &end);
    if (number.empty() || end != number.c_str() + number.size() || !std::isfinite(value)) {
      if (error) *error = "\"" + word + "\" is not a number";
      return std::nullopt;
    }
    if (isPause) {
      if (value < 0 || value > 86400) {
        if (error) *error = "a pause of " + number + " s is out of range (0 to 86400)";
        return std::nullopt;
      }
      // Rounding to milliseconds matches text's three decimals, so the parsed step equals the one
      // that would print this line.
      step.pause = std::round(value * 1000) / 1000;
      paused = true;
    } else {
      if (value < 0 || value >= 1) {
        if (error) *error = "the choice " + number + " is not in [0, 1)";
        return std::nullopt;
      }
      // Rounding to four decimals matches text, so parse then text then parse gives the same step.
      step.choices.push_back(std::round(value * 10000) / 10000);
    }
  }
  return step;
}

// ---- random numbers: splitmix64, small and the same everywhere

Random::Random(std::uint64_t seed) : state_(seed ^ 0x5851F42D4C957F2Dull) {}

std::uint64_t Random::next() {
  std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

double Random::choice() {
  // Gives one of 0, 0.0001 … 0.9999, the same grid that parse keeps.
  return static_cast<double>(next() % 10000) / 10000.0;
}

double Random::uniform(double low, double high) {
  // The top 53 bits scaled by 2^-53 give a double in [0, 1), so high is never reached.
  const double unit = static_cast<double>(next() >> 11) * 0x1.0p-53;
  return low + (high - low) * unit;
}

bool Random::chance(double probability) {
  return uniform(0, 1) < probability;
}

}  // namespace velvix::simulation
