/*
 * Runs the initiator's side of a GSSAPI exchange for one HTTP service. Create imports the service
 * name and acquires credentials into a Handles object; Step then passes each server token to
 * gss_init_sec_context, which keeps its progress in the context held there. Handles owns all the
 * GSSAPI objects, so an early return from Create or the end of the client releases them.
 */
#include "platform/gss/gss_client.h"

#include <gssapi/gssapi.h>
#include <gssapi/gssapi_ext.h>

#include <cstring>
#include <utility>

namespace platform {

namespace {

// 1.3.6.1.5.5.2 and 1.3.6.1.4.1.311.2.2.10, in their DER form.
gss_OID_desc kSpnegoOid = {6, const_cast<char*>("\x2b\x06\x01\x05\x05\x02")};
// The length counts the DER bytes without the literal's terminating zero.
gss_OID_desc kNtlmOid = {10, const_cast<char*>("\x2b\x06\x01\x04\x01\x82\x37\x02\x02\x0a")};

// Replay and sequence detection and confidentiality, as HTTP clients ask.
constexpr OM_uint32 kRequestFlags = GSS_C_REPLAY_FLAG | GSS_C_SEQUENCE_FLAG | GSS_C_CONF_FLAG;

gss_OID MechanismOid(GssMechanism mechanism) {
    return mechanism == GssMechanism::kNtlm ? &kNtlmOid : &kSpnegoOid;
}

// The text is only lent for the call. On success the caller owns the name and has to release it.
bool ImportName(const std::string& text, gss_OID type, gss_name_t* name) {
    gss_buffer_desc buffer = {text.size(), const_cast<char*>(text.data())};
    OM_uint32 minor = 0;
    return gss_import_name(&minor, &buffer, type, name) == GSS_S_COMPLETE;
}

}  // namespace

// Members start at GSSAPI's "none" values, by which the destructor knows what was really obtained.
struct GssClient::Handles {
    gss_OID mechanism = GSS_C_NO_OID;
    gss_name_t target = GSS_C_NO_NAME;
    gss_cred_id_t credentials = GSS_C_NO_CREDENTIAL;
    gss_ctx_id_t context = GSS_C_NO_CONTEXT;

    ~Handles() {
        OM_uint32 minor = 0;
        if (context != GSS_C_NO_CONTEXT) gss_delete_sec_context(&minor, &context, GSS_C_NO_BUFFER);
        if (credentials != GSS_C_NO_CREDENTIAL) gss_release_cred(&minor, &credentials);
        if (target != GSS_C_NO_NAME) gss_release_name(&minor, &target);
    }
};

GssClient::GssClient(std::unique_ptr<Handles> handles) : handles_(std::move(handles)) {}

// Defined here because unique_ptr needs the complete Handles type to delete it.
GssClient::~GssClient() = default;

std::unique_ptr<GssClient> GssClient::Create(GssMechanism mechanism, const std::string& host,
                                             const std::string& user, const char* password,
                                             size_t password_length) {
    auto handles = std::make_unique<Handles>();
    handles->mechanism = MechanismOid(mechanism);
    // GSSAPI names a service by host: "HTTP@host" (the port plays no part).
    if (!ImportName("HTTP@" + host, GSS_C_NT_HOSTBASED_SERVICE, &handles->target)) return nullptr;

    OM_uint32 minor = 0;
    gss_OID_set_desc mechanisms = {1, handles->mechanism};
    if (!user.empty()) {
        gss_name_t name = GSS_C_NO_NAME;
        if (!ImportName(user, GSS_C_NT_USER_NAME, &name)) return nullptr;
        // Passed with its length, so the password needs no terminating zero.
        gss_buffer_desc secret = {password_length, const_cast<char*>(password)};
        const OM_uint32 major = gss_acquire_cred_with_password(&minor, name, &secret, GSS_C_INDEFINITE,
                                                               &mechanisms, GSS_C_INITIATE,
                                                               &handles->credentials, nullptr, nullptr);
        // Released before the result is looked at, so that failure does not leak the name.
        gss_release_name(&minor, &name);
        if (major != GSS_S_COMPLETE) return nullptr;
    } else {
        // The logged-on user's credentials, for this mechanism only.
        const OM_uint32 major = gss_acquire_cred(&minor, GSS_C_NO_NAME, GSS_C_INDEFINITE, &mechanisms,
                                                 GSS_C_INITIATE, &handles->credentials, nullptr, nullptr);
        if (major != GSS_S_COMPLETE) return nullptr;
    }
    return std::unique_ptr<GssClient>(new GssClient(std::move(handles)));
}

// Call it with an empty input first, then with each server token for as long as it returns
// kContinue. The output is replaced on every call.
GssStep GssClient::Step(const std::string& input, std::string* output) {
    OM_uint32 minor = 0;
    gss_buffer_desc in = {input.size(), const_cast<char*>(input.data())};
    gss_buffer_desc out = GSS_C_EMPTY_BUFFER;
    // The first call creates the context in handles_->context and later ones continue it. An empty
    // input is passed as no buffer at all, as the first call expects.
    const OM_uint32 major = gss_init_sec_context(
        &minor, handles_->credentials, &handles_->context, handles_->target, handles_->mechanism, kRequestFlags,
        GSS_C_INDEFINITE, GSS_C_NO_CHANNEL_BINDINGS, input.empty() ? GSS_C_NO_BUFFER : &in, nullptr, &out,
        nullptr, nullptr);
    // Taken before the status is checked, since GSSAPI may produce a token for the peer even on
    // failure.
    if (out.length > 0) {
        output->assign(static_cast<const char*>(out.value), out.length);
    } else {
        output->clear();
    }
    // The library allocated the token, so it must free it, after the copy above.
    gss_release_buffer(&minor, &out);
    if (GSS_ERROR(major)) return GssStep::kFailed;
    // "Continue needed" is a supplementary bit that can stand beside others, so it is masked out
    // rather than compared.
    return (major & GSS_S_CONTINUE_NEEDED) ? GssStep::kContinue : GssStep::kComplete;
}

}  // namespace platform
