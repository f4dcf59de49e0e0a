// TEMtokenRendererFuzz.cpp - fuzz target: the token renderer over any html and any query, POST and
// session values.
//
// The input is up to four fields split at the byte 0xFF: the html, then the query value, the
// POST value and the session value of the name "x". The query and POST values are URL-decoded as
// a request decodes them; the session value is taken as it stands. Checked:
// - rendering ends (a pass that finds the same token again would hang the fuzzer), with the text
//   or with a COLerror;
// - rendering twice gives the same text;
// - html without "$" comes out byte for byte;
// - no value is expanded again: the text grows by at most one escaped value (8 bytes for each
//   byte at most) per "$" of the html.
#include "COLerror.h"
#include "COLostream.h"
#include "HTPrequest.h"
#include "TEMpageHandler.h"
#include "TEMrendererInfo.h"
#include "TEMtokenRenderer.h"
#include "TEMwebServer.h"
#include "TRErootInstance.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

COLstring bytesOf(const std::string& text) {
    COLstring value;
    value.append(static_cast<uint32_t>(text.size()), text.data());
    return value;
}

/// The renderer's text for the html with the page's values; false when it threw a COLerror.
bool render(const std::string& html, TEMpageHandler& page, std::string& text) {
    TRErootInstance infoRoot;
    {
        TEMrendererInfo info;
        info.initialize(infoRoot.instance());
        info.addProperty(TEMrendererInfo::HtmlProperty, bytesOf(html));
    }
    TEMtokenRenderer renderer;
    renderer.setRendererInfo(infoRoot.instance());
    renderer.setPageHandler(&page);
    COLstring rendered;
    try {
        COLostream out(rendered);
        renderer.render(out);
    } catch (const COLerror&) {
        return false;
    }
    text.assign(rendered.c_str(), rendered.size());
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The sessions live in a web server that never listens; it lives as long as the process.
    static TEMwebServer* server = new TEMwebServer;
    static const uint64_t session = server->createSession();

    std::vector<std::string> fields(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0xFF && fields.size() < 4) {
            fields.emplace_back();
        } else {
            fields.back() += static_cast<char>(data[i]);
        }
    }
    fields.resize(4);
    const std::string& html = fields[0];
    COLstring query = bytesOf(fields[1]);
    COLstring posted = bytesOf(fields[2]);
    HTPrequest::urlDecode(query);
    HTPrequest::urlDecode(posted);
    server->setSessionValue(session, "x", bytesOf(fields[3]));

    TEMpageHandler page("page.html", server);
    page.addCookie("SessionID", std::to_string(session).c_str());
    page.addGetValue("x", query);
    page.addPostValue("x", posted);

    std::string first;
    std::string second;
    const bool rendered = render(html, page, first);
    check(rendered == render(html, page, second) && first == second);
    if (!rendered) {
        return 0;
    }
    if (html.find('$') == std::string::npos) {
        check(first == html);
    }
    const size_t longest = std::max({size_t(query.size()), size_t(posted.size()), fields[3].size()});
    const size_t dollars = static_cast<size_t>(std::count(html.begin(), html.end(), '$'));
    check(first.size() <= html.size() + dollars * 8 * longest);
    return 0;
}
