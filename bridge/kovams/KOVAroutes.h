// KOVAroutes.h - the route list of a KOVA MS sender or receiver configuration.
//
// Both configurations keep their routes in a vector member field and offer the same four
// operations over it; these templates are those operations. Indexes are 0-based; an index at
// or beyond the count fails the vector's precondition and changes nothing.
#pragma once

#include "COLerror.h"
#include "TREcppMemberVector.h"
#include "TREinstanceVector.h"

#include <cstdint>

/// The route at the index.
template <class Route>
Route& KOVAroute(TREcppMemberVector<Route>& routes, uint32_t index) {
    COL_PRECONDITION(index < routes.size());
    return routes[index];
}

/// Appends a route to the list and returns it, its members empty for the caller to fill.
template <class Route>
Route& KOVAaddRoute(TREcppMemberVector<Route>& routes) {
    routes.value().push_back();
    return routes[routes.size() - 1];
}

/// Removes the route at the index; the routes behind it move one place forward.
template <class Route>
void KOVAremoveRoute(TREcppMemberVector<Route>& routes, uint32_t index) {
    // Checked here, before the vector prepares its write.
    COL_PRECONDITION(index < routes.size());
    routes.value().remove(index);
}
