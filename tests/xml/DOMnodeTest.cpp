// DOMnodeTest.cpp - the document object model's tree: children, siblings, attributes, searches,
// node kinds and the character-data operations.
#include "DOMattribute.h"
#include "DOMcdataSection.h"
#include "DOMcomment.h"
#include "DOMdocument.h"
#include "DOMelement.h"
#include "DOMelementList.h"
#include "DOMtestSupport.h"
#include "DOMtext.h"

#include "COLtestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

/// A document with a root element "root" that holds the elements a, b and c.
class DOMtree : public ::testing::Test {
protected:
    // Each appendChild call takes over a unique_ptr and hands back a plain pointer, so Root, A, B
    // and C own nothing and point into the tree that hangs off Document. The order of the calls is
    // the order of the children that the tests below count on.
    DOMtree() {
        Root = static_cast<DOMelement*>(Document.appendChild(element(&Document, "root")));
        A = Root->appendChild(element(Root, "a"));
        B = Root->appendChild(element(Root, "b"));
        C = Root->appendChild(element(Root, "c"));
    }

    // The parent given here is only the one the node is built with. InsertRemoveReplace passes
    // nullptr to show that inserting a node sets its parent.
    std::unique_ptr<DOMelement> element(DOMnode* parent, const char* name) {
        return std::make_unique<DOMelement>(parent, &Document, name);
    }
    /// The names of the root's children, in order.
    std::string children() const {
        // The names are joined without a separator. That stays readable because the children here
        // have names of one letter: "adbc" means a, d, b, c.
        std::string names;
        for (uint32_t index = 0; index < Root->countOfChild(); ++index) {
            names += text(Root->child(index)->nodeName());
        }
        return names;
    }

    DOMdocument Document;
    DOMelement* Root;
    DOMnode* A;
    DOMnode* B;
    DOMnode* C;
};

// The edges matter most here: the first and last child, a node without a parent, and the document
// itself all answer nullptr rather than fail. The document also has no owner document, while the
// nodes below it name it as theirs.
TEST_F(DOMtree, Siblings) {
    EXPECT_EQ(nullptr, A->previousSibling()) << "first child";
    EXPECT_EQ(B, A->nextSibling());
    EXPECT_EQ(A, B->previousSibling());
    EXPECT_EQ(C, B->nextSibling());
    EXPECT_EQ(nullptr, C->nextSibling()) << "last child";
    DOMelement loose(nullptr, &Document, "loose");
    EXPECT_EQ(nullptr, loose.nextSibling()) << "no parent";
    EXPECT_EQ(nullptr, loose.previousSibling());
    EXPECT_EQ(nullptr, Document.nextSibling());
    EXPECT_EQ(nullptr, Document.parentNode());
    EXPECT_EQ(nullptr, Document.ownerDocument());
    EXPECT_EQ(&Document, A->ownerDocument());
    EXPECT_EQ(Root, A->parentNode());
}

// The lookups compare node addresses, not names. The stranger is called "a" like the first child,
// so a lookup by name would return B from childAfter, where nullptr is expected. A null reference
// also gives nullptr.
TEST_F(DOMtree, ChildAfterAndBeforeFindChildrenByIdentity) {
    EXPECT_EQ(B, Root->childAfter(A));
    EXPECT_EQ(nullptr, Root->childAfter(C));
    EXPECT_EQ(nullptr, Root->childBefore(A));
    DOMelement stranger(nullptr, &Document, "a"); // same name, not a child
    EXPECT_EQ(nullptr, Root->childAfter(&stranger));
    EXPECT_EQ(nullptr, Root->childBefore(&stranger));
    EXPECT_EQ(nullptr, Root->childAfter(nullptr));
}

// The children are checked after each step: abc, adbc, adbce, abce, afce, afceg. A reference node
// that is not a child makes insertChild and replaceChild append, and makes removeChild do nothing.
TEST_F(DOMtree, InsertRemoveReplace) {
    DOMelement stranger(nullptr, &Document, "x");
    // The new node goes in front of the reference node, so d lands between a and b. It is built
    // without a parent, which is why the parent check below proves that insertChild sets it.
    DOMnode* d = Root->insertChild(B, element(nullptr, "d"));
    EXPECT_EQ("adbc", children());
    EXPECT_EQ(Root, d->parentNode()) << "the new parent is set";
    Root->insertChild(&stranger, element(Root, "e"));
    EXPECT_EQ("adbce", children()) << "appended: the reference is not a child";
    Root->removeChild(&stranger);
    EXPECT_EQ("adbce", children()) << "not a child: nothing";
    // d is not used after this call, and B is not used once it has been replaced below. Keep to
    // that when adding steps, since the tree no longer holds those nodes.
    Root->removeChild(d);
    EXPECT_EQ("abce", children());
    // The new node comes first and the node to replace second. The call returns the new node, not
    // the old one: f follows A, the place that B had.
    DOMnode* f = Root->replaceChild(element(Root, "f"), B);
    EXPECT_EQ("afce", children());
    EXPECT_EQ(A, f->previousSibling());
    Root->replaceChild(element(Root, "g"), &stranger);
    EXPECT_EQ("afceg", children()) << "appended: the old node is not a child";
    EXPECT_EQ(5u, Root->countOfChild());
    EXPECT_TRUE(Root->hasChildNodes());
    EXPECT_FALSE(A->hasChildNodes());
}

// top owns inner, so moving top into inner would make the two own each other, cut off from
// everything else. The append must be refused. raw is taken beforehand because the tree is built
// through it while top keeps the ownership.
TEST_F(DOMtree, NodeCannotHoldItsOwnAncestor) {
    auto top = std::make_unique<DOMelement>(nullptr, &Document, "top");
    DOMelement* raw = top.get();
    DOMnode* inner = raw->appendChild(element(raw, "inner"));
    expectPrecondition("ancestor != &node", [&] { inner->appendChild(std::move(top)); });
}

// The valid indexes run from 0 to the count less one. Root has three children, so 3 is the first
// bad index; A has none, so even 0 fails; the document holds only the root, so 1 fails. The
// message names the node that was asked.
TEST_F(DOMtree, ChildIndexOutOfBounds) {
    uint32_t code = 0;
    EXPECT_EQ("DOMnode child index [3] out of bounds for node root.",
              errorOf([&] { Root->child(3); }, &code));
    EXPECT_EQ(0x80000100u, code);
    EXPECT_EQ("DOMnode child index [0] out of bounds for node a.", errorOf([&] { A->child(0); }));
    EXPECT_EQ("DOMnode child index [1] out of bounds for node #document.",
              errorOf([&] { Document.child(1); }));
    // The error is caught by hand here because the source file it names is wanted, not its text
    // and code. The path is expected relative to the source tree.
    try {
        Root->child(7);
    } catch (const COLerror& error) {
        EXPECT_EQ("xml/DOMnode.cpp", text(error.file()));
    }
}

// Unlike child(), the attribute lookups do not fail on a miss: a missing name gives an empty
// value, a null node or no change.
TEST_F(DOMtree, Attributes) {
    auto* element = static_cast<DOMelement*>(A);
    EXPECT_EQ("", text(element->getAttribute("port"))) << "missing";
    EXPECT_EQ(nullptr, element->getAttributeNode("port"));
    element->removeAttribute("port");
    EXPECT_EQ(0u, element->countOfAttribute()) << "removing a missing one does nothing";
    EXPECT_FALSE(element->hasAttributes());

    element->addAttribute("port", "8080");
    element->addAttribute("debug", "0");
    element->addAttribute("port", "9090");
    EXPECT_EQ(3u, element->countOfAttribute()) << "a second one of the name is added";
    EXPECT_EQ("8080", text(element->getAttribute("port"))) << "the first of the name";
    // attributeIndex answers a miss with the number of attributes. With three of them, "Port"
    // gives 3, and attribute(3) is then nullptr rather than an error.
    EXPECT_EQ(0u, element->attributeIndex("port"));
    EXPECT_EQ(1u, element->attributeIndex("debug"));
    EXPECT_EQ(3u, element->attributeIndex("Port")) << "names are case-sensitive";
    EXPECT_EQ(nullptr, element->attribute(3));

    DOMattribute* port = element->getAttributeNode("port");
    EXPECT_EQ(nullptr, port->parentNode()) << "attributes hang off the element, not among children";
    EXPECT_EQ(&Document, port->ownerDocument());
    // The node from getAttributeNode is the element's own, so setting its value shows in the
    // written element. Only the first port changes, and the order stays.
    port->setNodeValue(COLstring("8081"));
    EXPECT_EQ("<a port=\"8081\" debug=\"0\" port=\"9090\"></a>", written(*element));

    // Only the first attribute of the name goes. The pointer port stood for that one, so it is not
    // used from here on.
    element->removeAttribute("port");
    EXPECT_EQ("9090", text(element->getAttribute("port"))) << "the second one is now the first";
    element->appendAttribute(std::make_unique<DOMattribute>(&Document, "added"));
    EXPECT_EQ("<a debug=\"0\" port=\"9090\" added=\"\"></a>", written(*element));
    EXPECT_FALSE(Root->hasAttributes());
}

// The ids are single digits joined in the order found. Elements 2 and 3 lie inside y, before 4, so
// "12345" proves that a subtree is finished before its next sibling is visited.
TEST(DOMelementList, FindsElementsAtEveryDepthInDocumentOrder) {
    DOMdocument document;
    parseInto(document, "<x id='1'><y><x id='2'><x id='3'/></x></y><x id='4'/><z><x id='5'/></z></x>");
    DOMelementList found = document.getElementsByTagName("x");
    std::string ids;
    for (uint32_t index = 0; index < found.size(); ++index) {
        ids += text(found[index]->getAttribute("id"));
    }
    EXPECT_EQ("12345", ids);
    // found[1] is the element with id 2, so the list holds 2 itself and then 3, which lies inside
    // it.
    DOMelementList below = found[1]->getElementsByTagName("x");
    EXPECT_EQ(2u, below.size()) << "the subtree and its own root";
    DOMelementList copy = below;
    EXPECT_EQ(below[1], copy[1]);
    EXPECT_EQ(0u, document.getElementsByTagName("#text").size()) << "only elements";
    EXPECT_EQ(0u, document.getElementsByTagName("X").size());

    uint32_t code = 0;
    EXPECT_EQ("DOMelementList index [5] out of bounds.", errorOf([&] { found[5]; }, &code));
    EXPECT_EQ(0x80000100u, code);
}

// The types are written as plain numbers on purpose of the check: describe() prints them, and the
// expected trees in these tests spell them out.
TEST(DOMnodeKinds, NamesTypesAndDefaults) {
    DOMdocument document;
    DOMelement element(nullptr, &document, "Connector");
    DOMattribute attribute(&document, "port");
    DOMtext textNode(nullptr, &document);
    DOMcomment comment(nullptr, &document);
    DOMcdataSection cdata(nullptr, &document);
    // The table holds references, so the nodes are declared before it and must outlive it.
    const struct {
        const DOMnode& Node;
        const char* Name;
        uint32_t Type;
    } cases[] = {
        {attribute, "port", 0},     {cdata, "#cdata-section", 1}, {comment, "#comment", 2},
        {document, "#document", 3}, {element, "Connector", 4},    {textNode, "#text", 5},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.Name, text(c.Node.nodeName()));
        uint32_t length = 0;
        // This form returns a pointer and a length, so the string is built from both and does not
        // count on a terminator.
        const char* name = c.Node.nodeNameCharacters(length);
        EXPECT_EQ(c.Name, std::string(name, length));
        EXPECT_EQ(c.Type, c.Node.nodeType()) << c.Name;
    }
    // Nodes without a value ignore one.
    element.setNodeValue(COLstring("x"));
    // The length starts at 7 so that the 0 expected below can only come from the call, which must
    // set it even when there is no value.
    uint32_t length = 7;
    EXPECT_EQ(nullptr, element.nodeValueCharacters(length));
    EXPECT_EQ(0u, length);
    EXPECT_TRUE(element.nodeValue().is_null());
    EXPECT_EQ(nullptr, textNode.attribute(0));
    EXPECT_EQ(0u, document.countOfAttribute());
}

/// What substringData returns, or the value that an edit leaves, starting from "Hello".
TEST(DOMcharacterData, Operations) {
    using Node = DOMcharacterData;
    // As a count, npos means everything up to the end of the value.
    const uint32_t all = COLstring::npos;
    const auto edited = [](Node& node) { return text(node.nodeValue()); };
    // The numbers are an offset and a count. A count that is too large is cut: replacing from 2
    // with count 99 keeps "He" and gives "Hey". With an offset past the end, substring is empty,
    // insert appends, and delete and replace change nothing. Each edit uses the comma operator to
    // run first and then return the node's value.
    const struct {
        const char* Operation;
        std::function<std::string(Node&)> Apply;
        const char* Expected;
    } cases[] = {
        {"substring", [](Node& n) { return text(n.substringData(1, 3)); }, "ell"},
        {"substring to the end", [&](Node& n) { return text(n.substringData(2, all)); }, "llo"},
        {"substring past the end", [](Node& n) { return text(n.substringData(9, 2)); }, ""},
        {"append", [&](Node& n) { return n.appendData(" World"), edited(n); }, "Hello World"},
        {"insert at the start", [&](Node& n) { return n.insertData(0, ">"), edited(n); }, ">Hello"},
        {"insert inside", [&](Node& n) { return n.insertData(2, "--"), edited(n); }, "He--llo"},
        {"insert past the end appends", [&](Node& n) { return n.insertData(99, "!"), edited(n); }, "Hello!"},
        {"delete", [&](Node& n) { return n.deleteData(1, 3), edited(n); }, "Ho"},
        {"delete to the end", [&](Node& n) { return n.deleteData(3, all), edited(n); }, "Hel"},
        {"delete past the end", [&](Node& n) { return n.deleteData(9, 1), edited(n); }, "Hello"},
        {"replace", [&](Node& n) { return n.replaceData(0, 1, "J"), edited(n); }, "Jello"},
        {"replace longer", [&](Node& n) { return n.replaceData(1, 1, "allo, h"), edited(n); }, "Hallo, hllo"},
        {"replace to the end", [&](Node& n) { return n.replaceData(2, 99, "y"), edited(n); }, "Hey"},
        {"replace past the end", [&](Node& n) { return n.replaceData(9, 1, "y"), edited(n); }, "Hello"},
    };
    // The text is longer than the five bytes the node is given, so a node that overlooked its
    // length would show ", world", and an append made in place would overwrite the comma.
    static const char Stored[] = "Hello, world";
    for (bool own : {true, false}) {
        for (const auto& c : cases) {
            // Each case needs a fresh node, because the edits change it. No document is needed for
            // these operations.
            DOMtext node(nullptr, nullptr);
            if (own) {
                node.setNodeValue(COLstring("Hello"));
            } else {
                node.setNodeValue(Stored, 5); // as the builder leaves it: bytes held elsewhere
            }
            EXPECT_EQ(c.Expected, c.Apply(node)) << c.Operation << (own ? ", own string" : ", stored bytes");
            EXPECT_STREQ("Hello, world", Stored) << "stored bytes are never written";
        }
    }
}

// extendData makes the view of the stored bytes longer without copying: 3 bytes, "abc", become 5,
// "abcde". It relies on the added bytes lying directly behind the value.
TEST(DOMcharacterData, EditsStartFromTheCurrentValue) {
    static const char Stored[] = "abcdef";
    DOMcomment node(nullptr, nullptr);
    node.setNodeValue(Stored, 3);
    node.extendData(2);
    EXPECT_EQ("abcde", text(node.nodeValue())) << "the builder's join of adjacent pieces";
    node.setNodeValue(COLstring("own"));
    node.setNodeValue(Stored, 2);
    node.appendData("!");
    EXPECT_EQ("ab!", text(node.nodeValue())) << "an older own string is not what is edited";
    // appendData has left the node with a string of its own. There are no stored bytes behind that
    // to take in, so extendData refuses.
    expectPrecondition("!IsOwn", [&] { node.extendData(1); });
}

} // namespace
