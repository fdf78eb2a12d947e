// The process-wide keeper of the online service's index of recommended lists:
// it asks its own music client for the index and for single lists, keeps the
// last index with the lists the user already has marked, and relays requests
// and results between the options page and the play-list window.
#pragma once

#include <mutex>
#include <string>

#include "base/sigslot.h"
#include "online/web_bot.h"

namespace orvo::online {

class list_mnger : public sigslot::has_slots {
public:
    list_mnger();
    ~list_mnger() override;
    list_mnger(const list_mnger&) = delete;
    list_mnger& operator=(const list_mnger&) = delete;

    // Emitted on the calling (UI) thread, before the list is asked for.
    sigslot::signal1<int> SignalListRequested;
    // A one-list request ended: the kept list it belongs to (or the number of
    // kept lists when none), and whether it worked. Bot thread.
    sigslot::signal2<int, bool> SignalListDone;
    // Each index answer: a copy of the kept index with its marks, or null and
    // the error text. Bot thread.
    sigslot::signal2<const web::AllLists*, const std::string&> SignalAllLists;
    // A list the user gave up: its title, then its index. Calling thread.
    sigslot::signal1<const std::wstring&> SignalUnsubscribeTitle;
    sigslot::signal1<int> SignalUnsubscribeIndex;

    // Asks for the index at `url` (the service's "/xml/list.xml"). True.
    bool request_all_lists(const std::string& url);
    // Asks for the kept list at `index`; false, with nothing asked for or
    // signalled, when the kept index has no such list.
    bool request_list(int index);
    // Relays the giving up of the kept list at `index`; nothing for an index
    // the kept index does not have.
    void unsubscribe(int index);

    // A copy of the kept index: the bot thread replaces it at any time.
    web::AllLists index() const;
    // The client itself, for receivers of its one-list answers.
    web::WebBot* bot() { return bot_.get(); }

private:
    void on_all_lists(const web::AllLists* index, const std::string& error);
    void on_list_status(const std::string& url, bool ok);

    mutable std::mutex mutex_;
    web::AllLists index_;
    std::unique_ptr<web::WebBot> bot_;
};

// Marks each list of `index` subscribed when the media library holds a web
// list of its name; leaves the marks as they are when the library is empty.
void mark_subscribed(web::AllLists* index);

// Whether a kept list's link belongs to a one-list answer for `url` (the
// request's host, path and query): the link holds it, or does once its
// scheme and port are left out.
bool LinkMatchesRequest(const std::wstring& link, const std::wstring& url);

// The manager, made on the first call and kept until ReleaseListManager.
list_mnger* GetListManager();
// Ends the manager with the program; a later GetListManager makes a new one.
void ReleaseListManager();

}  // namespace orvo::online
