/*
 * Runs the accepting half of a GSSAPI handshake, one client token per call. The security context
 * kept in context_ ties the rounds together, so tokens must be fed in order to the same object and
 * each new handshake needs a new acceptor. The client's name is stored when the exchange
 * completes.
 */
#include "tests/base/gss_acceptor.h"

#include <gssapi/gssapi.h>
#include <string.h>

namespace orvo_test {

GssAcceptor::GssAcceptor() : context_(GSS_C_NO_CONTEXT) {}

GssAcceptor::~GssAcceptor() {
    OM_uint32 minor = 0;
    auto context = static_cast<gss_ctx_id_t>(context_);
    if (context != GSS_C_NO_CONTEXT) gss_delete_sec_context(&minor, &context, GSS_C_NO_BUFFER);
}

GssAcceptor::Result GssAcceptor::Accept(const std::string& input, std::string* output) {
    OM_uint32 minor = 0;
    auto context = static_cast<gss_ctx_id_t>(context_);
    gss_buffer_desc in = {input.size(), const_cast<char*>(input.data())};
    gss_buffer_desc out = GSS_C_EMPTY_BUFFER;
    gss_name_t client = GSS_C_NO_NAME;
    const OM_uint32 major = gss_accept_sec_context(&minor, &context, GSS_C_NO_CREDENTIAL, &in,
                                                   GSS_C_NO_CHANNEL_BINDINGS, &client, nullptr, &out, nullptr,
                                                   nullptr, nullptr);
    // Stored before the result is judged: the call can create the context in the first round and
    // the next round must continue it. The destructor deletes what is left here.
    context_ = context;
    output->assign(out.length ? static_cast<const char*>(out.value) : "", out.length);
    gss_release_buffer(&minor, &out);
    if (client != GSS_C_NO_NAME) {
        gss_buffer_desc name = GSS_C_EMPTY_BUFFER;
        if (major == GSS_S_COMPLETE && gss_display_name(&minor, client, &name, nullptr) == GSS_S_COMPLETE) {
            // gss-ntlmssp counts a terminating zero in the length.
            const auto* text = static_cast<const char*>(name.value);
            client_name_.assign(text, strnlen(text, name.length));
        }
        gss_release_buffer(&minor, &name);
        gss_release_name(&minor, &client);
    }
    // Errors go first, since the continue bit only means something without one.
    if (GSS_ERROR(major)) return kFailed;
    return (major & GSS_S_CONTINUE_NEEDED) ? kContinue : kComplete;
}

}  // namespace orvo_test
