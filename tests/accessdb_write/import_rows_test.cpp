// The import's converting reader: whatever the sizes of its records, it
// hands over every row once, in file order, with its number, in batches
// bounded by rows and by bytes; the first problem ends the rows with its
// message; and dropping the reader early never waits on the file's end.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "accessdb/tool/import_rows.h"

namespace accessdb::tool {
namespace {

// A table of a Long, a Memo and a Yes/No column.
TableDef Table() {
  TableDef t;
  t.name = "t";
  for (auto [name, type] : {std::pair{"n", ColumnType::Long}, {"m", ColumnType::Memo}, {"b", ColumnType::Boolean}}) {
    ColumnDef c;
    c.name = name;
    c.type = type;
    c.flags = column_flag::kNullable;
    t.columns.push_back(c);
  }
  return t;
}

struct Read {
  std::vector<std::vector<Value>> rows;
  std::vector<uint64_t> numbers;
  std::vector<std::pair<size_t, size_t>> batches;  // rows, field bytes
  std::string error;
};

Read ReadAll(const std::string& text, const std::vector<size_t>& column_of, ImportRows::RowCheck check = {}) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(fmemopen(const_cast<char*>(text.data()), text.size(), "rb"),
                                                    &std::fclose);
  CsvReader csv(f.get(), 4096);
  std::vector<CsvField> header;
  size_t count = 0;
  EXPECT_TRUE(csv.next(header, &count));
  const TableDef table = Table();
  Read out;
  ImportRows rows(csv, table, column_of, false, "test.csv", std::move(check));
  while (RowBatch* b = rows.next()) {
    size_t bytes = 0;
    for (size_t k = 0; k < b->count; ++k) {
      out.rows.push_back(b->rows[k]);
      out.numbers.push_back(b->row_numbers[k]);
      bytes += std::to_string(b->rows[k][0].integer).size() + b->rows[k][1].text.size();
    }
    out.batches.push_back({b->count, bytes});
    EXPECT_EQ(b->failed, !b->error.empty());
    if (b->failed) out.error = b->error;
  }
  return out;
}

TEST(ImportRows, EveryRowOnceInOrderInBatchesBoundedByRowsAndBytes) {
  // Short rows, then rows with memos of 1.5 MB, then short rows again; a
  // blank line counts as a row but yields none.
  std::string text = "n,m,b\n";
  std::vector<std::string> memos;
  const int rows = 2 * int(ImportRows::kBatchRows) + 20;
  for (int i = 0; i < rows; ++i) {
    std::string memo = i >= 5000 && i < 5008 ? std::string(1500000, char('a' + i % 26)) : "m" + std::to_string(i);
    text += std::to_string(i) + "," + memo + "," + (i % 3 ? "1" : "") + "\n";
    if (i == 100) text += "\n";
    memos.push_back(memo);
  }
  const Read r = ReadAll(text, {0, 1, 2});
  EXPECT_EQ(r.error, "");
  ASSERT_EQ(r.rows.size(), size_t(rows));
  for (int i = 0; i < rows; ++i) {
    ASSERT_EQ(r.rows[i][0].integer, i);
    ASSERT_EQ(r.rows[i][1].text, memos[i]) << i;
    ASSERT_EQ(r.rows[i][2].boolean, i % 3 != 0) << i;  // an empty Yes/No field is No
    ASSERT_EQ(r.numbers[i], uint64_t(i + 2 + (i > 100))) << i;
  }
  for (size_t k = 0; k + 1 < r.batches.size(); ++k) {
    const auto [count, bytes] = r.batches[k];
    EXPECT_TRUE(count == ImportRows::kBatchRows || bytes >= ImportRows::kBatchBytes) << k;
    EXPECT_LT(bytes, ImportRows::kBatchBytes + 1600000) << k;  // closed at the row that passed the bound
  }
}

TEST(ImportRows, TheFirstProblemEndsTheRowsWithItsRowAndField) {
  std::string text = "b,n\n";
  for (int i = 0; i < 9000; ++i) text += std::string(i % 2 ? "1" : "0") + "," + (i == 8000 ? "x" : std::to_string(i)) + "\n";
  text += "1,1,1\n";
  Read r = ReadAll(text, {2, 0});
  EXPECT_EQ(r.rows.size(), 8000u);
  EXPECT_EQ(r.error, "row 8002, field 'n': Data type mismatch in criteria expression.");
  r = ReadAll("n\n1\n2\n3,4\n5\n", {0});
  EXPECT_EQ(r.rows.size(), 2u);
  EXPECT_EQ(r.error, "row 4: Number of query values and destination fields are not the same.");
  // The row check runs on every row, after the conversion.
  size_t checked = 0;
  r = ReadAll("n,m\n1,a\n2,\n3,c\n", {0, 1}, [&checked](const std::vector<Value>& row) {
    ++checked;
    if (row[1].isNull()) throw std::runtime_error("The field 't.m' cannot contain a Null value.");
  });
  EXPECT_EQ(checked, 2u);
  EXPECT_EQ(r.rows.size(), 1u);
  EXPECT_EQ(r.error, "row 3: The field 't.m' cannot contain a Null value.");
  // A header alone: no rows, no problem.
  r = ReadAll("n\n", {0});
  EXPECT_EQ(r.rows.size(), 0u);
  EXPECT_EQ(r.error, "");
}

TEST(ImportRows, DroppedAfterTheFirstBatchStopsWithoutReadingOn) {
  std::string text = "n\n";
  for (int i = 0; i < 200000; ++i) text += std::to_string(i) + "\n";
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(fmemopen(text.data(), text.size(), "rb"), &std::fclose);
  CsvReader csv(f.get());
  std::vector<CsvField> header;
  size_t count = 0;
  ASSERT_TRUE(csv.next(header, &count));
  const TableDef table = Table();
  {
    ImportRows rows(csv, table, {0}, false, "test.csv");
    RowBatch* b = rows.next();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->count, ImportRows::kBatchRows);
  }
  // The batches in flight at most were read ahead of the one taken.
  ASSERT_TRUE(csv.next(header, &count));
  EXPECT_LE(std::stoi(std::string(header[0].text)), int((ImportRows::kBatches + 1) * ImportRows::kBatchRows));
}

}  // namespace
}  // namespace accessdb::tool
