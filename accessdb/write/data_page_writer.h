// Layer: pages, write side. Adds a row to a data page: the page header's
// free space and row count, the row slot, the bytes packed from the end of
// the page towards the slots. Shared by table rows, long values and usage
// maps.
#pragma once

#include "accessdb/internal.h"

#include <cstdint>

#include "accessdb/write/layout.h"

namespace accessdb::write {

// Writes an empty data page header owned by `owner` (a TDEF page, or the
// bytes "LVAL" for long-value pages).
void InitDataPage(uint8_t* page, const Layout& L, const uint8_t owner[4]);
void InitDataPage(uint8_t* page, const Layout& L, uint32_t owner_tdef);

// False when the page's row slots are damaged: a row starting inside the
// slot area or beyond the page, rows out of order, a free-space count larger
// than the page. A page is checked so before rows are added to it.
bool RowSlotsSound(const uint8_t* page, const Layout& L);

// Whether a row of `size` bytes fits on the page (by its free-space count
// and by where its rows begin).
bool RowFits(const uint8_t* page, const Layout& L, size_t size);

// Adds the row; returns its slot number. The caller checked RowFits.
uint16_t AddRow(uint8_t* page, const Layout& L, const uint8_t* data, size_t size, uint16_t flags = 0);

uint16_t FreeSpace(const uint8_t* page);
uint16_t RowCount(const uint8_t* page, const Layout& L);

}  // namespace accessdb::write
