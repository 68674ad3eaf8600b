/*
 * Builds the text of a MySQL CREATE TABLE statement piece by piece in the caller's string, and
 * holds the fixed list of business tables with its lookup. A statement starts with
 * createtablehead, grows by one call per column and ends with closecreatetable, which takes the
 * key clauses. Column and index pieces end in a comma and the primary key clause does not, so the
 * primary key has to come last. Nothing here runs the SQL.
 */
#include "tables/tableprotocol.h"

#include "base/qzrconvert.h"
#include "platform/textcodec.h"

namespace sql = platform::sql;

namespace {

// The name is followed directly by first, so each type text starts with its own space. Types
// without a width put their whole text in first and leave the other two empty.
void addcolumn(std::string& s, const std::string& name, const std::string& first,
               const std::string& width, const std::string& second) {
  s += sql::ident(name) + first + width + second;
}

}  // namespace

void addvarcharnullcolumn(std::string& s, const std::string& name, int width) {
  addcolumn(s, name, " VARCHAR(", inttotext(width), ") NULL DEFAULT NULL,");
}

void addvarcharcolumn(std::string& s, const std::string& name, int width) {
  addcolumn(s, name, " VARCHAR(", inttotext(width), "),");
}

void addvarcharnotnullcolumn(std::string& s, const std::string& name, int width) {
  addcolumn(s, name, " VARCHAR(", inttotext(width), ") NOT NULL,");
}

void addcharnullcolumn(std::string& s, const std::string& name, int width) {
  addcolumn(s, name, " CHAR(", inttotext(width), ") NULL DEFAULT NULL,");
}

// An insert that leaves this column out gets empty text, whereas addvarcharnotnullcolumn states no
// default.
void addcharnotnullcolumn(std::string& s, const std::string& name, int width) {
  addcolumn(s, name, " CHAR(", inttotext(width), ") NOT NULL DEFAULT '',");
}

// In MySQL the number after INT is a display width and not a limit: INT(5) still stores the full
// 32-bit range.
void addintcolumn(std::string& s, const std::string& name, int width) {
  addcolumn(s, name, " INT(", inttotext(width), ") DEFAULT 0,");
}

void addbigintcolumn(std::string& s, const std::string& name, int width) {
  addcolumn(s, name, " BIGINT(", inttotext(width), ") DEFAULT 0,");
}

void addboolcolumn(std::string& s, const std::string& name) {
  addcolumn(s, name, " CHAR(1) DEFAULT '0',", "", "");
}

void addfloatcolumn(std::string& s, const std::string& name) {
  addcolumn(s, name, " FLOAT DEFAULT 0,", "", "");
}

// MySQL takes no literal default on a LONGTEXT column, so only NULL is stated.
void addlongtextcolumn(std::string& s, const std::string& name) {
  addcolumn(s, name, " LONGTEXT NULL,", "", "");
}

std::string createtablehead(const std::string& tablename) {
  return "CREATE TABLE " + sql::ident(tablename) + " (";
}

std::string primarykeyclause(const std::string& column) {
  return "PRIMARY KEY (" + sql::ident(column) + ")";
}

std::string indexclause(const std::string& indexname, const std::string& column) {
  return "INDEX " + sql::ident(indexname) + " (" + sql::ident(column) + "),";
}

// keyclauses must end with a clause that has no trailing comma. The last column left a comma
// behind it, so empty text here would give ",)", which MySQL rejects.
void closecreatetable(std::string& s, const std::string& keyclauses) { s += keyclauses + ")"; }

// The size is repeated in the header's extern declaration, and both must change with the list. A
// size above the number of rows would leave entries with null names, which findtablefamily would
// turn into a string_view.
const std::array<zytablefamilyentry, 49> zytablefamily = {{
    {"tzysettings", "settings", "settingsdefn", false},
    {"tzyprices", "prices", "pricesdefn", false},
    {"tzyproducts", "products", "productsdefn", true},
    {"tzytray", "tray", "traydefn", false},
    {"tzyvca", "vca", "vcadefn", true},
    {"tzysales", "sales", "salesdefn", true},
    {"tzycustomer", "customer", "customerdefn", false},
    {"tzyworkingday", "workingday", "workingdaydefn", true},
    {"tzymapping", "mappings", "zymappingdefn", true},
    {"tzysafety", "safety", "safetydefn", true},
    {"tzykpi", "kpidata", "KPIDataDefn", true},
    {"tzyreturn", "returns", "returndefn", true},
    {"tzydash", "dash", "dashdefn", true},
    {"tzyinvoice", "invoice", "invoicedefn", true},
    {"tzysendout", "sendout", "sendoutdefn", true},
    {"tzytrends", "trends", "Trendsdefn", true},
    {"tzyerp", "erp", "erpdefn", true},
    {"tzyerplog", "erplog", "erplogdefn", true},
    {"tzyhotel", "hotel", "Hoteldefn", true},
    {"tzycheckout", "checkout", "Checkoutdefn", true},
    {"tzycourier", "courier", "Courierdefn", true},
    {"tzychaser", "chase", "Chasedefn", true},
    {"tzymessage", "Messages", "Messagedefn", true},
    {"tzylocation", "location", "locationdefn", true},
    {"tzyMeasure", "measure", "measuredefn", true},
    {"tzytracker", "tracker", "trackerdefn", true},
    {"tzyadvname", "adv_name", "advnamedefn", true},
    {"tzyadvbasket", "adv_basket", "advbasketdefn", true},
    {"tzyadvcustomer", "adv_customer", "advcustomerdefn", true},
    {"tzyadvtrail", "adv_trail", "advtraildefn", true},
    {"tzyvoucher", "vouchers", "vouchdefn", true},
    {"tzyvouchproducts", "voucher_products", "vouchproductsdefn", true},
    {"tzypatientreg", "patient_register", "patientregisterdfn", true},
    {"tzypatientorder", "patient_register_sales", "patientorderdfn", true},
    {"tzyinvheader", "inv_header", "", true},
    {"tzyinvtx", "inv_tx", "", true},
    {"tzyinvOPC", "inv_opc", "", true},
    {"tzyinvback", "inv_back", "", true},
    {"tzyinvalloc", "inv_alloc", "", true},
    {"tzycyclecount", "cyclecount", "", true},
    {"tzyconsignment", "consignment", "", true},
    {"tzyinvsnap", "inv_snap", "", true},
    {"tzypoheader", "po_header", "", true},
    {"tzypoitem", "po_item", "", true},
    {"tzyposales", "po_sales", "", true},
    {"tzypodelivery", "po_delivery", "", true},
    {"tzyposupplier", "po_supplier", "", true},
    {"tzypurchaseinvoice", "purchase_invoice", "", true},
    {"tzypurchaseinvoicelines", "purchase_invoice_lines", "", true},
}};

// Returns the first match, so "messages" finds the Messages row. The pointer leads into the static
// array: it stays valid while the program runs and is not the caller's to free.
const zytablefamilyentry* findtablefamily(std::string_view tablename) {
  for (const zytablefamilyentry& e : zytablefamily)
    if (platform::sametext(e.tablename, tablename)) return &e;
  return nullptr;
}
