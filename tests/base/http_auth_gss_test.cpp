// NTLM and Negotiate answers against a real acceptor: a throwaway Kerberos
// realm on 127.0.0.1 (user alice, service HTTP/localhost) and gss-ntlmssp
// with a user file (ORVO\bob), set up by the krb5 test fixture.
#include <gssapi/gssapi.h>
#include <gssapi/gssapi_ext.h>
#include <gssapi/gssapi_krb5.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "base/base64.h"
#include "base/http_auth.h"
#include "tests/base/gss_acceptor.h"

using namespace netbase;
using orvo_test::GssAcceptor;

// The gss-ntlmssp plug-in keeps its digest objects and some credential state
// for the life of the process; the sanitizer run is told so, with whole stacks
// so that its frames are seen under OpenSSL's.
extern "C" const char* __lsan_default_suppressions() { return "leak:gssntlmssp.so\n"; }
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }

namespace {

std::string RealmFile(const char* name) { return std::string(ORVO_TEST_REALM_DIR) + "/" + name; }

// Each test picks which credentials the "logged-on user" has: a private empty
// Kerberos cache, and the NTLM user file only where asked.
class GssAuthTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("KRB5_CONFIG", RealmFile("krb5.conf").c_str(), 1);
        setenv("KRB5_KTNAME", RealmFile("http.keytab").c_str(), 1);
        const std::string cache = "MEMORY:" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name());
        setenv("KRB5CCNAME", cache.c_str(), 1);
        unsetenv("NTLM_USER_FILE");
    }
    static void UseNtlmUserFile() { setenv("NTLM_USER_FILE", RealmFile("ntlm-users").c_str(), 1); }

    // Puts alice's ticket into the default cache, as a login would.
    static void LogOnAsAlice() {
        OM_uint32 minor = 0;
        gss_buffer_desc user = {5, const_cast<char*>("alice")};
        gss_name_t name = GSS_C_NO_NAME;
        ASSERT_EQ(gss_import_name(&minor, &user, GSS_C_NT_USER_NAME, &name), GSS_S_COMPLETE);
        gss_buffer_desc password = {8, const_cast<char*>("alice-pw")};
        gss_OID_set_desc krb5 = {1, const_cast<gss_OID>(gss_mech_krb5)};
        gss_cred_id_t credentials = GSS_C_NO_CREDENTIAL;
        ASSERT_EQ(gss_acquire_cred_with_password(&minor, name, &password, GSS_C_INDEFINITE, &krb5, GSS_C_INITIATE,
                                                 &credentials, nullptr, nullptr),
                  GSS_S_COMPLETE);
        EXPECT_EQ(gss_store_cred(&minor, credentials, GSS_C_INITIATE, gss_mech_krb5, 1, 1, nullptr, nullptr),
                  GSS_S_COMPLETE);
        gss_release_cred(&minor, &credentials);
        gss_release_name(&minor, &name);
    }

    HttpAuthResult Step(const std::string& challenge, const std::string& user, const std::string& password) {
        response_.clear();
        return AnswerAuthChallenge(challenge.data(), challenge.size(), NetAddress("localhost", 8080, false), "GET",
                                   "/", user, CryptStringHolder(new PlainCryptStringImpl(password)), &context_,
                                   &response_, &method_);
    }
    // The token of the last answer, after "METHOD ".
    std::string Token() const {
        return Base64Decode(response_.substr(response_.find(' ') == std::string::npos ? response_.size()
                                                                                       : response_.find(' ') + 1));
    }
    NegotiateAuthContext* Negotiate() const { return dynamic_cast<NegotiateAuthContext*>(context_.get()); }

    std::unique_ptr<HttpAuthContext> context_;
    std::string response_, method_;
};

TEST_F(GssAuthTest, NegotiateWithAPasswordProvesTheUserToTheService) {
    ASSERT_EQ(Step("Negotiate", "alice", "alice-pw"), HAR_RESPONSE);
    EXPECT_EQ(method_, "Negotiate");
    ASSERT_EQ(response_.rfind("Negotiate ", 0), 0u);
    ASSERT_NE(Negotiate(), nullptr);
    EXPECT_TRUE(Negotiate()->specified_credentials);

    GssAcceptor server;
    std::string server_token;
    ASSERT_EQ(server.Accept(Token(), &server_token), GssAcceptor::kComplete);
    EXPECT_EQ(server.client_name(), "alice@TEST.ORVO");
    // The server's last token completes the client's side.
    EXPECT_EQ(Step("Negotiate " + Base64Encode(server_token), "alice", "alice-pw"), HAR_RESPONSE);
    EXPECT_EQ(Negotiate()->steps, 1);
}

TEST_F(GssAuthTest, NtlmWithAPasswordProvesTheUserToTheService) {
    UseNtlmUserFile();
    struct Case {
        std::string password;
        GssAcceptor::Result verdict;
    };
    for (const Case& c : {Case{"bob-pw", GssAcceptor::kComplete}, Case{"wrong", GssAcceptor::kFailed}}) {
        context_.reset();
        ASSERT_EQ(Step("NTLM", "ORVO\\bob", c.password), HAR_RESPONSE) << c.password;
        EXPECT_EQ(method_, "NTLM");
        GssAcceptor server;
        std::string challenge;
        ASSERT_EQ(server.Accept(Token(), &challenge), GssAcceptor::kContinue);
        ASSERT_EQ(Step("NTLM " + Base64Encode(challenge), "ORVO\\bob", c.password), HAR_RESPONSE);
        std::string last;
        EXPECT_EQ(server.Accept(Token(), &last), c.verdict) << c.password;
        if (c.verdict == GssAcceptor::kComplete) {
            EXPECT_EQ(server.client_name(), "ORVO\\bob");
        }
    }
}

TEST_F(GssAuthTest, TheTenthFurtherStepIsAnError) {
    UseNtlmUserFile();
    ASSERT_EQ(Step("NTLM", "ORVO\\bob", "bob-pw"), HAR_RESPONSE);
    GssAcceptor server;
    std::string challenge;
    ASSERT_EQ(server.Accept(Token(), &challenge), GssAcceptor::kContinue);
    Negotiate()->steps = 8;  // as if the server had asked eight times
    EXPECT_EQ(Step("NTLM " + Base64Encode(challenge), "ORVO\\bob", "bob-pw"), HAR_RESPONSE);
    EXPECT_EQ(Negotiate()->steps, 9);
    EXPECT_EQ(Step("NTLM " + Base64Encode(challenge), "ORVO\\bob", "bob-pw"), HAR_ERROR);
    EXPECT_EQ(Negotiate()->steps, 10);
}

TEST_F(GssAuthTest, ATokenTheContextCannotTakeIsAnError) {
    UseNtlmUserFile();
    ASSERT_EQ(Step("NTLM", "ORVO\\bob", "bob-pw"), HAR_RESPONSE);
    EXPECT_EQ(Step("NTLM " + Base64Encode("not an NTLM message"), "ORVO\\bob", "bob-pw"), HAR_ERROR);
}

TEST_F(GssAuthTest, NoCredentialsAtAllIgnoresTheChallenge) {
    EXPECT_EQ(Step("Negotiate", "", ""), HAR_IGNORE);
    EXPECT_EQ(context_, nullptr);
    EXPECT_EQ(Step("NTLM", "", ""), HAR_IGNORE);
    EXPECT_EQ(context_, nullptr);
}

TEST_F(GssAuthTest, AnEmptyTokenAfterExplicitCredentialsFallsBackToTheLoggedOnUser) {
    // Nobody logged on: nothing to fall back to.
    ASSERT_EQ(Step("Negotiate", "alice", "alice-pw"), HAR_RESPONSE);
    EXPECT_EQ(Step("Negotiate", "alice", "alice-pw"), HAR_IGNORE);
    EXPECT_EQ(context_, nullptr);

    // Logged on: the second answer speaks for that user, and a further
    // refusal needs new credentials.
    LogOnAsAlice();
    ASSERT_EQ(Step("Negotiate", "alice", "wrong-pw"), HAR_RESPONSE);
    ASSERT_EQ(Step("Negotiate", "alice", "wrong-pw"), HAR_RESPONSE);
    ASSERT_NE(Negotiate(), nullptr);
    EXPECT_FALSE(Negotiate()->specified_credentials);
    EXPECT_EQ(Negotiate()->steps, 1);  // the count carries over
    GssAcceptor server;
    std::string ignored;
    EXPECT_EQ(server.Accept(Token(), &ignored), GssAcceptor::kComplete);
    EXPECT_EQ(server.client_name(), "alice@TEST.ORVO");
    EXPECT_EQ(Step("Negotiate", "alice", "wrong-pw"), HAR_CREDENTIALS);
}

TEST_F(GssAuthTest, AnEmptyTokenWithoutExplicitCredentialsNeedsCredentials) {
    LogOnAsAlice();
    ASSERT_EQ(Step("Negotiate", "", ""), HAR_RESPONSE);
    EXPECT_FALSE(Negotiate()->specified_credentials);
    EXPECT_EQ(Step("Negotiate", "", ""), HAR_CREDENTIALS);
}

}  // namespace
