// The returns business object `tReturnObj`: records one row per returned lens or item in the
// table `returns` (held by the data application object in Returnobj) and keeps the code lists a
// returns screen offers: departments, reasons, machines and non-tolerance suppliers, each as
// parallel lists of codes and names. Departments and reasons come from the fixed tables
// (Vzqi_reasoncodes.h, codes "0001") when the setting "Usefixedreasons" is set or missing,
// otherwise from the settings "_DEPT" and "_REAS"; machines from "_MACHINE"; non-tolerance
// suppliers from "_NTOL", else a built-in list of lens suppliers.
#pragma once

#include <string>

#include "base/qzrtypes.h"
#include "tables/zyreturns.h"

class tReturnObj {
 public:
  tReturnObj() = default;

  bool ReturnOpened = false;
  std::string OperatorID;
  StringList reasonnamelist, reasoncodelist;
  StringList departmentnamelist, departmentcodelist;
  StringList machinenamelist, machinecodelist;
  StringList nontolcodelist, nontolnamelist;
  bool Usefixedreasons = true;
  StringList loglist;

  // Opens the returns table into the data application object (created when missing, older
  // layouts brought up to date), then, whatever happened, loads the four code lists.
  void OpenReturn(const std::string& userid);
  // Writes pending changes, closes and frees the table object.
  void CloseReturn();

  // Appends the return; a line number of 0 or less becomes the job's next one. False when
  // the table is not open or the row was not written.
  [[nodiscard]] bool Addreturn(const returndefn& RD);
  // The job's highest line number + 1 (1 without rows).
  int findnextlineno(int ajobnum);
  // One line per rejection of the job: the date, department name, reason name and eye (the
  // other eye of the same rejection appended); the number of rows found.
  int getreturnsforajob(int ajobnum, StringList* alist);

  void getdepartmentcode(const std::string& aname, std::string& acode);
  void getreasoncode(const std::string& aname, std::string& acode);
  void getmachinecode(const std::string& aname, std::string& acode);
  void getnontolcode(const std::string& aname, std::string& acode);
  void getdepartmentname(const std::string& acode, std::string& aname);
  void getreasonname(const std::string& acode, std::string& aname);
  void getmachinename(const std::string& acode, std::string& aname);
  void getnontolname(const std::string& acode, std::string& aname);
  void getmachinesfordepartment(const std::string& adept, std::string& amachines);
  void getordertypename(int acode, std::string& aname);

  void loaddepartments();
  void loadreasons();
  void loadmachines();
  void loadnontol();
  // Replace the settings family by the lists. Saving the departments keeps the department
  // machine lists ("_DEPTMACH" + code).
  [[nodiscard]] bool savedepartments();
  [[nodiscard]] bool savereasons();
  [[nodiscard]] bool savemachines();
  [[nodiscard]] bool savenontol();
  [[nodiscard]] bool savemachinesfordepartment(const std::string& adept,
                                               const std::string& amachines);
  // No behaviour: a scrap date is not recorded.
  void setscrapdate() {}
};
