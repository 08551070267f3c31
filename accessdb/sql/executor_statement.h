// Layer: SQL. The Pager statement every executed statement runs in, with
// the page allocator, index maintenance and catalog writer it needs; shared
// by the files that implement the Executor's statements.
#pragma once

#include "accessdb/internal.h"

#include <memory>

#include "accessdb/executor.h"
#include "accessdb/file/pager.h"
#include "accessdb/index/index_maintenance.h"
#include "accessdb/write/catalog_writer.h"
#include "accessdb/write/page_allocator.h"

namespace accessdb::sql {

// One Pager statement with the page allocator and index maintenance it
// needs; commits in finish(), rolls back if destroyed before.
struct Executor::Statement {
  explicit Statement(Database& db)
      : pager(db.pager()), alloc(pager, db.format()), indexes(db.format(), pager, alloc) {
    pager.begin();
  }
  ~Statement() {
    if (!done) {
      indexes.discard();
      pager.rollback();
    }
  }
  write::CatalogWriter& catalog() {
    if (!catalog_writer) catalog_writer = std::make_unique<write::CatalogWriter>(alloc, indexes);
    return *catalog_writer;
  }
  void finish() {
    indexes.flush();
    pager.commit();
    done = true;
  }

  Pager& pager;
  write::PageAllocator alloc;
  IndexMaintainer indexes;
  std::unique_ptr<write::CatalogWriter> catalog_writer;
  bool done = false;
};

}  // namespace accessdb::sql
