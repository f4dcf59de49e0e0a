// KOVApageRequestSupport.h - one request of a page file through the page handler, as the request
// pipeline makes it: what every suite that draws a page or posts a form builds on.
#pragma once

#include "HTPresponse.h"
#include "TEMpageHandler.h"
#include "TEMwebServer.h"

#include <map>
#include <memory>
#include <string>

/// Names to values, as a request carries them.
using KOVAvalues = std::map<std::string, std::string>;

/// Renders the page file for a request with the query values, the posted values and the
/// session's cookie (none for session 0); page and response keep the rendering for the checks.
/// What the rendering throws passes on.
inline void renderPage(std::unique_ptr<TEMpageHandler>& page, std::unique_ptr<HTPresponse>& response,
                       TEMwebServer& web, const std::string& file, const KOVAvalues& query,
                       const KOVAvalues& post, uint64_t session) {
    page.reset(new TEMpageHandler(file.c_str(), &web));
    for (const auto& value : query) {
        page->addGetValue(value.first.c_str(), value.second.c_str());
    }
    for (const auto& value : post) {
        page->addPostValue(value.first.c_str(), value.second.c_str());
    }
    if (session != 0) {
        page->addCookie("SessionID", std::to_string(session).c_str());
    }
    response.reset(new HTPresponse(web.contentTypes()));
    response->setStatus(200);
    page->render(*response);
}

/// The body the rendering wrote.
inline std::string bodyOf(const HTPresponse& response) {
    const auto* bytes = reinterpret_cast<const char*>(response.bodyData());
    return bytes ? std::string(bytes, response.bodyLength()) : std::string();
}
