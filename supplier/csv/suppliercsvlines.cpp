// The order-and-session object's supplier-line operations.
#include "supplier/csv/suppliercsv.h"

// The job number comes before the mapping name and supplier account here, and those two are in the
// reverse order of the other operations. All are strings, so a swap would still compile.
void makeanglocsv(tQZRDatadefn& q, std::string& rightstr, std::string& leftstr, const std::string& pjobnum,
                  const std::string& altname, const std::string& suppacc) {
  buildanglocsv(q, rightstr, leftstr, pjobnum, altname, suppacc);
}
// The builder stores defaults and the prefixed customer reference in q, so the order may differ
// after this call.
void makegeneralcsv(tQZRDatadefn& q, std::string& rightstr, std::string& leftstr, const std::string& suppacc,
                    tradiilist& rightlist, tradiilist& leftlist, const std::string& altname, int xpoints) {
  buildgeneralcsv(q, rightstr, leftstr, suppacc, rightlist, leftlist, altname, xpoints);
}
// The final 0 selects the Conant layout.
void makeconantcsv(tQZRDatadefn& q, std::string& csvstr, const std::string& suppacc, const std::string& altname,
                   const std::string& frameed, const std::string& patterntype, bool senddia) {
  buildconantcsv(q, csvstr, suppacc, altname, frameed, patterntype, senddia, 0);
}
// Uses the second layout's own builder, which takes no layout number.
void makeconant2csv(tQZRDatadefn& q, std::string& csvstr, const std::string& suppacc, const std::string& altname,
                    const std::string& frameed, const std::string& patterntype, bool senddia) {
  buildconant2csv(q, csvstr, suppacc, altname, frameed, patterntype, senddia);
}
void makeWanxincsv(tQZRDatadefn& q, std::string& csvstr, const std::string& suppacc, const std::string& altname,
                   const std::string& frameed, const std::string& patterntype, bool senddia) {
  buildWanxincsv(q, csvstr, suppacc, altname, frameed, patterntype, senddia);
}
// Of the arguments after csvstr, the Universe builder uses only altname.
void makeUniversecsv(tQZRDatadefn& q, std::string& csvstr, const std::string& suppacc, const std::string& altname,
                     const std::string& frameed, const std::string& patterntype, bool senddia) {
  buildUniversecsv(q, csvstr, suppacc, altname, frameed, patterntype, senddia);
}
// Takes a job number last, where the other single-line operations take a pattern type and the
// diameter switch.
void makeVuecsv(tQZRDatadefn& q, std::string& csvstr, const std::string& suppacc, const std::string& altname,
                const std::string& frameed, const std::string& pjobnum) {
  buildVuecsv(q, csvstr, suppacc, altname, frameed, pjobnum);
}
