/*
 * Keeps one provider record, built on the first call, for every caller.
 */
#include "base/providers.h"

vantorraproviders& providers() {
  static vantorraproviders record;
  return record;
}
