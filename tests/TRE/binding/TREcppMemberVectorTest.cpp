// TREcppMemberVectorTest.cpp - the vector field over strings and its element cache.
#include "TREcppMemberVector.h"
#include "COLtestSupport.h"
#include "TRErootInstance.h"
#include "TREtestSupport.h"

#include <memory>

namespace {

using Texts = std::vector<std::string>;

// A root record whose one member is a vector of strings, with a vector field over it.
class TREcppMemberVectorStrings : public ::testing::Test {
protected:
    TREcppMemberVectorStrings() {
        Root.instance().setCountOfMembers(1);
        Root.instance().setMember(0, eVector, String, false);
        Field.attachToInstance(&vector());
    }
    TREinstanceVector& vector() { return static_cast<TREinstanceVector&>(Root.instance().member(0)); }
    /// Appends an element holding the text, written through its element field.
    void append(const char* text) {
        vector().push_back();
        Field.element(Field.size() - 1) = text;
    }
    /// The elements read by position through the field; checks that the cache follows.
    Texts texts() {
        Texts result;
        for (uint32_t i = 0; i < Field.size(); ++i) {
            result.push_back(Field[i].c_str());
        }
        EXPECT_EQ(vector().defaultSize(), Field.cache().size());
        for (uint32_t i = 0; i < Field.cache().size(); ++i) {
            EXPECT_EQ(&vector().defaultChild(i), Field.cache()[i].instance());
        }
        return result;
    }
    /// The texts as the vector holds them.
    Texts stored() {
        Texts result;
        for (uint32_t i = 0; i < vector().size(); ++i) {
            result.push_back(static_cast<TREinstanceSimple&>(vector()[i]).value().string().c_str());
        }
        return result;
    }

    TREtypeSimple String{TREvariantTypeEnum::eString};
    TRErootInstance Root;
    TREcppMemberVector<COLstring> Field;
};

TEST_F(TREcppMemberVectorStrings, TheCacheFollowsEveryChange) {
    EXPECT_EQ(0u, Field.size());
    EXPECT_EQ(Texts{}, texts());
    // Six appends: the storage grows and moves its slots four times.
    for (const char* text : {"a", "b", "c", "d", "e", "f"}) {
        append(text);
    }
    EXPECT_EQ((Texts{"a", "b", "c", "d", "e", "f"}), texts());

    vector().insert(1);
    Field.element(1) = "x";
    EXPECT_EQ((Texts{"a", "x", "b", "c", "d", "e", "f"}), texts());
    EXPECT_EQ(stored(), texts());

    vector().remove(0);
    EXPECT_EQ((Texts{"x", "b", "c", "d", "e", "f"}), texts());
    vector().pop_back();
    EXPECT_EQ((Texts{"x", "b", "c", "d", "e"}), texts());

    vector().resize(7);
    EXPECT_EQ((Texts{"x", "b", "c", "d", "e", "", ""}), texts());
    vector().resize(2);
    EXPECT_EQ((Texts{"x", "b"}), texts());
    EXPECT_EQ(stored(), texts());

    vector().clear();
    EXPECT_EQ(Texts{}, texts());
    append("again");
    EXPECT_EQ(Texts{"again"}, texts());
    expectPrecondition("Index < m_Size", [&] { Field.element(1); });
}

TEST_F(TREcppMemberVectorStrings, ACopiedVectorRebuildsTheCache) {
    append("a");
    TREinstanceVector other;
    other.setType(String);
    static_cast<TREinstanceSimple&>(other.push_back()).value().string() = "p";
    static_cast<TREinstanceSimple&>(other.push_back()).value().string() = "q";
    vector() = other;
    EXPECT_EQ((Texts{"p", "q"}), texts());
}

TEST_F(TREcppMemberVectorStrings, DeclarationAndVersions) {
    EXPECT_EQ(0u, Field.minOccurs());
    EXPECT_EQ(0xFFFFFFFFu, Field.maxOccurs());
    append("a");
    // A new current version does not make the field take its vector again.
    Root.addVersion(0);
    Root.setVersion(1);
    EXPECT_FALSE(Field.isOutOfDate());
    EXPECT_EQ(Texts{"a"}, texts());
    EXPECT_STREQ("string", Field.type().name());
}

TEST_F(TREcppMemberVectorStrings, TheVectorOrTheFieldMayGoFirst) {
    append("a");
    {
        // A field that dies first stops listening.
        TREcppMemberVector<COLstring> other;
        other.attachToInstance(&vector());
        EXPECT_EQ(nullptr, Field.instance());
        EXPECT_EQ(Texts{"a"}, Texts{other[0].c_str()});
    }
    static_cast<TREinstanceSimple&>(vector().push_back()).value().string() = "b";
    // Field lost the vector to the other field: it ignores the vector until attached again.
    expectPrecondition("pInstance != 0", [&] { Field.size(); });
    Field.attachToInstance(&vector());
    EXPECT_EQ((Texts{"a", "b"}), texts());

    // The vector dies first: the field and its elements forget it.
    Root.clear();
    EXPECT_EQ(nullptr, Field.instance());
    EXPECT_EQ(nullptr, Field.cache()[0].instance());
    expectPrecondition("pInstance != 0", [&] { Field.size(); });
}

TEST(TREcppMemberVector, AnElementMustBeOfTheFieldsKind) {
    TestRecordType recordType("Client");
    TRErootInstance root;
    root.instance().setCountOfMembers(1);
    TREinstanceVector& records =
        static_cast<TREinstanceVector&>(root.instance().setMember(0, eVector, recordType, false));
    records.push_back();
    TREcppMemberVector<COLstring> field;
    field.attachToInstance(&records);
    expectPrecondition("Instance.classType() == _INSTANCE::ClassType", [&] { field.size(); });
    // The refresh failed: the field has no value and tries again on the next access.
    expectPrecondition("Instance.classType() == _INSTANCE::ClassType", [&] { field.size(); });
}

} // namespace
