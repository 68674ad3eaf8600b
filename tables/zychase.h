// The chase table `chase`: one row per order somebody is chasing, keyed by the order's
// identifier (as given, not upper-cased): who added it and when, the problem, the action
// taken, the last order status seen with its time, and three flags (written "1"/"0"; an empty
// or NULL flag reads as set).
#pragma once

#include <string>

#include "tables/tableprotocol.h"

struct Chasedefn {
  std::string OrderID;
  int Jobnum = 0;
  std::string User;    // who added the chase
  std::string Chased;  // column Added: yymmdd
  std::string Problem;
  std::string Action;
  int LastStatus = 0;  // last order status seen
  bool HasChanged = false;
  bool Monitor = false;
  bool EmailSentatDesp = false;       // column DespEmail
  std::string Laststatusyymmddhhmm;  // time of the last status
};

class tzychaser : public tzytableprotocol<tzychaser, Chasedefn> {
 public:
  static constexpr const char* zytablename = "chase";
  static constexpr int currentcolumns = 11;
  static const zytabledesc<Chasedefn> description;

  bool createChasetable(tMysqlJardatabase& db);
  // Opens `chase`, upgrading an older layout (opened again after it); whether it is open.
  bool openprimary(const std::string& dbname);
  bool altertable();

  std::string makekey() { return d.OrderID; }

  // Deletes the chases of finished orders (orders table `orders`): every chase of a cancelled
  // order (status jscancelled), and the chases of orders sent (status jssent or above) whose
  // last status is from before today. True when the statement ran.
  [[nodiscard]] bool deleteinactivechases(int jssent, int jscancelled);
};
