// Builds a large Access file for the read benchmark: a copy of a sample
// .mdb whose table "Table1" (text, byte, integer, long, double, date,
// currency, yes/no columns) gets `rows` generated rows on new data pages,
// with its usage map rewritten as a reference map over them.
#pragma once

#include <cstdint>
#include <string>

namespace accessdb_bench {

// Returns the size in bytes of the data pages written.
uint64_t WriteBigTable(const std::string& sample, const std::string& target, uint64_t rows);

}  // namespace accessdb_bench
