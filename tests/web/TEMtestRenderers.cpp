// TEMtestRenderers.cpp - renderers and a data source that the page tests name in their pages.
#include "TEMtestRenderers.h"

#include "COLostream.h"
#include "TEMdataFactory.h"
#include "TEMfileDataFactory.h"
#include "TEMpageHandler.h"
#include "TEMrendererFactory.h"
#include "TEMrendererInfo.h"
#include "TEMrequestHandler.h"
#include "TEMtokenRenderer.h"
#include "TEMtslRenderer.h"

#include <string>

// Gives the page tests small renderers, each using one part of what a page offers: renderer
// information, request values, redirects or the session, plus a data source that redirects while
// data loads. TEMregisterTestRenderers hands their creator functions to the factories and has to
// run before a page naming them is rendered. TEMtestAction is shared with the tests and read at
// render time, so a test can change it between pages without registering again.
std::function<void(TEMrenderer& renderer, COLostream& output)> TEMtestAction;
// The constructor and destructor of ActionRenderer keep this count, so a return to its earlier
// value shows that a page has freed its renderers.
int TEMtestLiveActionRenderers = 0;

namespace {

// Binds a short-lived TEMrendererInfo to the renderer's record to read the property; a renderer
// without a record gives an empty string.
COLstring infoOf(TEMrenderer& renderer) {
    if (renderer.rendererInfo() == nullptr) {
        return COLstring();
    }
    TEMrendererInfo info;
    info.initialize(*renderer.rendererInfo());
    return info.property(TEMrendererInfo::InfoProperty);
}

class TextRenderer : public TEMrenderer {
public:
    // The test is for the record, not its text: "Y" means that there is no record at all.
    void render(COLostream& output) override { output << (rendererInfo() ? infoOf(*this) : COLstring("Y")); }
};

class QueryRenderer : public TEMrenderer {
public:
    void render(COLostream& output) override {
        output << TEMrequestHandler::htmlEscaped(getValue(infoOf(*this)));
    }
};

class ValuesRenderer : public TEMrenderer {
public:
    void render(COLostream& output) override {
        write(output, "G:", queryValues());
        write(output, "P:", postValues());
    }

private:
    static void write(COLostream& output, const char* prefix,
                      COLrefHashTableIterator<COLstring, COLstring>& values) {
        // A query of a=1 comes out as "G:a=1;", and an empty table writes nothing. Names and
        // values are written as they are, in the iterator's order.
        while (values.moveNext()) {
            output << prefix << values.key() << "=" << values.value() << ";";
        }
    }
};

class RedirectRenderer : public TEMrenderer {
public:
    void render(COLostream&) override { redirect(infoOf(*this)); }
};

class SessionRenderer : public TEMrenderer {
public:
    void render(COLostream& output) override {
        // Setting the value comes first because it makes a session when the request has none; the
        // id written next is then that session's.
        setSessionValue("seen", "yes");
        output << std::to_string(pageHandler()->sessionId()).c_str();
    }
};

class ActionRenderer : public TEMrenderer {
public:
    ActionRenderer() { ++TEMtestLiveActionRenderers; }
    ~ActionRenderer() override { --TEMtestLiveActionRenderers; }
    void render(COLostream& output) override {
        // Calling an empty std::function throws, so without an action the renderer writes nothing.
        if (TEMtestAction) {
            TEMtestAction(*this, output);
        }
    }
};

// Asks for a redirect to its id while the data loads.
class RedirectDataFactory : public TEMdataFactory {
public:
    bool createData(const COLstring& id, const COLstring&, TEMpageHandler* page,
                    TREinstanceComplex&) override {
        // The redirect is the whole effect: the instance to fill stays untouched, yet the load is
        // reported as successful.
        page->redirect(id);
        return true;
    }
    bool canCreate(const COLstring&, const COLstring&) override { return true; }
};

// Gives each renderer class a plain function of the same type, whose address can be registered.
template <class Renderer>
TEMrenderer* create() {
    return new Renderer;
}

TEMdataFactory* createRedirectData() { return new RedirectDataFactory; }

} // namespace

void TEMregisterTestRenderers() {
    TEMrendererFactory::registerRenderer("TEMtestTextRenderer", &create<TextRenderer>);
    TEMrendererFactory::registerRenderer("TEMtestQueryRenderer", &create<QueryRenderer>);
    TEMrendererFactory::registerRenderer("TEMtestValuesRenderer", &create<ValuesRenderer>);
    TEMrendererFactory::registerRenderer("TEMtestRedirectRenderer", &create<RedirectRenderer>);
    TEMrendererFactory::registerRenderer("TEMtestSessionRenderer", &create<SessionRenderer>);
    TEMrendererFactory::registerRenderer("TEMtestActionRenderer", &create<ActionRenderer>);
    TEMdataFactory::registerFactory("testredirect", &createRedirectData);
    // Other suites release the registries; the pages also read "file" data.
    TEMdataFactory::registerFactory("file", &TEMfileDataFactory::createFile);
    TEMrendererFactory::registerRenderer("TEMtslRenderer", &TEMtslRenderer::create);
    TEMrendererFactory::registerRenderer("TEMtokenRenderer", &TEMtokenRenderer::create);
}
