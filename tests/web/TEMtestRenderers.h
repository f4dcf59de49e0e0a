// TEMtestRenderers.h - renderers and a data source that the page tests name in their pages.
//
// Registered by TEMregisterTestRenderers (again in every test: other suites release the
// registries) under these names:
//   "TEMtestTextRenderer"      writes its renderer information ("info"), or "Y" without one
//   "TEMtestQueryRenderer"     writes the query value its renderer information names, escaped
//   "TEMtestValuesRenderer"    writes "G:<name>=<value>;" per query value, then "P:..." per POST value
//   "TEMtestRedirectRenderer"  redirects to its renderer information
//   "TEMtestSessionRenderer"   sets the session value "seen" and writes the session's id
//   "TEMtestActionRenderer"    runs TEMtestAction (a test sets it); counts its live objects
// and the data protocol "testredirect", whose id is the url a page is redirected to while its
// data loads.
#pragma once

#include "TEMrenderer.h"

#include <functional>

/// Registers the renderers and data sources above, and "file", "TEMtslRenderer" and
/// "TEMtokenRenderer" once more.
void TEMregisterTestRenderers();

/// What "TEMtestActionRenderer" does; tests set it before the page runs.
extern std::function<void(TEMrenderer& renderer, COLostream& output)> TEMtestAction;
/// How many "TEMtestActionRenderer" objects live.
extern int TEMtestLiveActionRenderers;
