// What a faulty participant can leave in the listener registry: bytes from a given offset to the
// view's end, in forms that end the list in the places a walk has to be careful about.
#pragma once

#include <cstdint>
#include <string_view>

#include "tests/faults/seeded_random.h"

namespace vantrel::testing {

enum class RegistryGarbageForm {
  Unterminated,  // nonzero bytes to the view's end: the last entry never ends
  Straddling,    // terminated random entries; the last starts below the limit and ends at the
                 // view's last byte, so the list ends past the limit
  SparseZeros,   // random bytes with a zero now and then, and none in the last hundred
  DenseEntries,  // short random entries and then an empty one at a random place
};

inline constexpr RegistryGarbageForm AllRegistryGarbageForms[] = {
    RegistryGarbageForm::Unterminated,
    RegistryGarbageForm::Straddling,
    RegistryGarbageForm::SparseZeros,
    RegistryGarbageForm::DenseEntries,
};

std::string_view formName(RegistryGarbageForm form);

// Writes the form over the current view's bytes from offset from to the view's end.
void writeRegistryGarbage(RegistryGarbageForm form, std::int32_t from, SeededRandom& random);

// Writes random entries (nonzero bytes, then a zero) from from on so that the list ends exactly
// at end: the last entry's zero lies at end - 1, and the byte at end, if the view has it, is 0.
// Needs end - from >= 2.
void writeEntriesEndingAt(std::int32_t from, std::int32_t end, SeededRandom& random);

// Zeroes the current view from from to its end.
void clearFrom(std::int32_t from);

// Where the list in the current view ends, walked here and not by the channel code under test:
// at the first empty entry, at the first entry start at or beyond RegistryLimit, or, when the
// view ends inside an entry, at the view's end.
std::int32_t listEnd();

}  // namespace vantrel::testing
