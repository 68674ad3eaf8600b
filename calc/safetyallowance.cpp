/*
 * Takes the lab's allowance from the user session, or 0 without one, and lets labsafetyallowance
 * apply the limits.
 */
#include "calc/safetyallowance.h"

#include "catalogue/techdetail.h"
#include "order/qzrdatadefn.h"
#include "order/rangechecks.h"

int findsafetyallowance(const tQZRDatadefn& datadefn, const lens_techdefn& techdata, bool squeezein) {
  const int lab = datadefn.Usersessiondata ? datadefn.Usersessiondata->LabSafetyAllowance : 0;
  return labsafetyallowance(techdata.d.inGlazeAllow, lab, squeezein);
}
