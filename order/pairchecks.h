// Pair, free-form and reference checks of the order being entered. They fill the order's error
// labels rather than an error list.
#pragma once

#include <functional>
#include <string>

class tQZRDatadefn;
class tmacrodefn;
struct userconstdefn;
class tMysqlJardatabase;

// The two eyes of a pair must match; a lens with extended data needs its colour and corridor.
void InpCheckColours(tQZRDatadefn& q, const userconstdefn& amess, bool inclusivecoat);

// The free-form macro of the lens: what it needs of the order, and its answers.
void InpCheckFreeform(tQZRDatadefn& q, tmacrodefn& macrodata, const userconstdefn& amess);

// The order's reference and order type, and whether the reference is in use already.
void inpcheckreference(tQZRDatadefn& q, bool viewmode, bool creditmode, const std::string& Referlab,
                       const std::string& OTLab, const std::string& Sourcelab, const std::string& Allowedref,
                       const userconstdefn& mess);

// The order key of a reference: the account upper-cased to 10 characters and the reference
// upper-cased to 30, both filled with blanks.
[[nodiscard]] std::string makeorderkey(const std::string& account, const std::string& reference);

// The row of the orders table found for an order key (the first whose key starts with it,
// ignoring case).
struct treferencerow {
  std::string OrderId, EnteredDate;
};

// How the reference check reaches the orders table. The lab data module installs the database
// it opened; without one (or while it is closed) the in-use test is skipped.
struct treferencehooks {
  std::function<tMysqlJardatabase*()> database;
  // Replaces the whole lookup (tests, or a data module with its own order table): false when the
  // table cannot be read; rows receives the number of rows, found whether key was found.
  std::function<bool(const std::string& key, int& rows, bool& found, treferencerow& row)> lookup;
};
treferencehooks& referencehooks();
