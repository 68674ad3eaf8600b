/*
 * Translates job status numbers to display names and back by scanning one constant table from the
 * top. Both directions pass the table's name through displaytext, so a text is recognised in the
 * form in which jobstatustext shows it.
 */
#include "jobs/jobstatus.h"

#include <array>
#include <utility>

#include "base/qzrconvert.h"
#include "order/codevocab.h"

namespace {

// The size must equal the number of rows: with fewer rows the array still compiles, but its tail
// is filled with number 0 and a null name, which jobstatusnumber would hand to displaytext.
// Numbers may have gaps but should stay unique, as the first match wins.
constexpr std::array<std::pair<int, const char*>, 80> statusnames{{
    {-3, "EDI Queue"}, {-2, "Wait Queue"}, {-1, "On Hold"}, {0, "Entered"},
    {1, "In Production"}, {2, "Customer Services"}, {3, "Acknowledged"}, {4, "Calculated"},
    {5, "Add to Supplier Queue"}, {6, "Sent to Supplier"}, {7, "Received from Supplier"},
    {8, "At Supplier"}, {9, "Sent for Coating"}, {10, "Failed At Supplier"},
    {11, "Supplier Inbox"}, {12, "Left Supplier"}, {13, "Cancelled"}, {14, "Failed"},
    {15, "Auth."}, {16, "Hotel"}, {17, "Checkout"}, {18, "Not Picked"},
    {19, "Wait for Sending"}, {20, "Wait for component"}, {21, "Start Production"},
    {24, "Stockroom"}, {25, "No stock-lenses"}, {26, "No stock-frame"},
    {27, "Stock lenses received"}, {28, "Lenses received"}, {29, "Frame received"},
    {31, "Picked"}, {32, "S/F Picked"}, {33, "Lens Picked"}, {34, "Frame Picked"},
    {35, "Traced"}, {36, "Frame repair"}, {37, "Stamping"}, {38, "Paused"},
    {41, "In Surfacing"}, {42, "Surf. QC Pass"}, {43, "Surf. QC Fail"}, {44, "Surf-Blocked"},
    {47, "Surf-Generator"}, {48, "Smoothing"}, {49, "Polish"}, {50, "Engrave"},
    {51, "In Glazing"}, {52, "Marking up"}, {54, "Glaze-Blocked"}, {57, "Glaze-Edged"},
    {59, "Glaze-Assembly"}, {60, "Glazed"}, {61, "Order Lenses"}, {62, "Order Frames"},
    {63, "Frame Wait-Patient"}, {64, "Lenses Returned"}, {65, "Tinting"}, {67, "Coating"},
    {68, "Off site Glazing"}, {71, "QC"}, {72, "QC - Query"}, {73, "QC - Fail"},
    {77, "QC - Pass"}, {78, "Return to Supplier"}, {80, "Coat Preparation"},
    {81, "Hard Coat"}, {82, "AR Coat"}, {85, "Strip Coat"}, {87, "Accounts"},
    {88, "Price check"}, {89, "End Production"}, {91, "Wait for next delivery"},
    {95, "Non-tol"}, {98, "Part Sent"}, {99, "Sent"}, {100, "Shipped"}, {103, "Packed"},
    {120, "Invoiced(I)"}, {121, "Invoiced"},
}};

}  // namespace

// A number in a gap of the table comes back as digits, so 22 gives "22" and the caller always has
// something to show.
std::string jobstatustext(int pstatus) {
  for (const auto& [number, name] : statusnames)
    if (number == pstatus) return displaytext(name);
  return inttotext(pstatus);
}

// Digits are not parsed: the "22" that jobstatustext gives for an unnamed status returns -1 here,
// not 22.
int jobstatusnumber(const std::string& text) {
  for (const auto& [number, name] : statusnames)
    if (displaytext(name) == text) return number;
  return -1;
}
