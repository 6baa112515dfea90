// The mail password in the Secret Service (libsecret), or for the session only.
#include "email/mail_secret.h"

#include <libsecret/secret.h>
#include <sodium.h>

#include <cstdlib>
#include <filesystem>

namespace orvandel {
namespace {

// Finds, keeps and forgets an account's password in two places, this object's map and the
// desktop's secret store. Finding and keeping go to the map first and ask the store only after a
// check that the session bus offers one. The map and the store name an account by the same pair,
// its user and one server, so all three operations meet the same entry. A store that fails is
// treated like one that is absent: its error is freed and the result tells only success or not.
const SecretSchema* Schema() {
    // The attribute list ends at the entry with the null name. Lookup, store and clear each pass
    // "user" and "server" in a list that a null pointer closes, and those names must match the
    // ones here.
    static const SecretSchema schema = {
        "org.tessaline.Orvandel.MailAccount",
        SECRET_SCHEMA_NONE,
        {
            {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"server", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &schema;
}

// The IMAP host wins, so an account that only sends goes by its SMTP host. Changing the chosen
// host gives another key, under which an earlier password is not found.
std::string Server(const MailAccount& account) {
    return account.imapHost.empty() ? account.smtpHost : account.imapHost;
}

// The bytes are overwritten before clear(), which would set size() to 0 and leave nothing to
// overwrite. sodium_memzero is used because a plain memset on a dying buffer may be optimised
// away.
void Wipe(std::string& s) {
    sodium_memzero(s.data(), s.size());
    s.clear();
}

}  // namespace

MailPasswords::~MailPasswords() {
    for (auto& [key, password] : session_) Wipe(password);
}

bool MailPasswords::StoreAvailable() {
    // Without a session bus, looking for one would start one (D-Bus autolaunch): no store.
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // GDBus tries the "bus" socket in the runtime directory when the address is unset, so either
    // one is enough to go on. The error_code overload keeps exists() from throwing.
    if (!address || !*address) {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        std::error_code ec;
        if (!runtime || !std::filesystem::exists(std::filesystem::path(runtime) / "bus", ec)) return false;
    }
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    if (error) g_error_free(error);
    if (!service) return false;
    // The service answers only when something owns its name on the bus.
    GDBusConnection* bus = g_dbus_proxy_get_connection(G_DBUS_PROXY(service));
    GVariant* owner = bus ? g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                        "org.freedesktop.DBus", "NameHasOwner",
                                                        g_variant_new("(s)", "org.freedesktop.secrets"),
                                                        G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 5000,
                                                        nullptr, nullptr)
                          : nullptr;
    // A gboolean, not a bool: g_variant_get writes a whole gboolean through the pointer.
    gboolean has = FALSE;
    if (owner) {
        g_variant_get(owner, "(b)", &has);
        g_variant_unref(owner);
    }
    // Activatable services count too: D-Bus starts them on the first call.
    if (!has && bus) {
        GVariant* names = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                      "org.freedesktop.DBus", "ListActivatableNames", nullptr,
                                                      G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, 5000,
                                                      nullptr, nullptr);
        if (names) {
            GVariantIter* iter = nullptr;
            const char* name = nullptr;
            g_variant_get(names, "(as)", &iter);
            // "&s" lends the name from the iterator's data, so nothing is freed per turn, and
            // `names` must outlive the loop.
            while (g_variant_iter_loop(iter, "&s", &name))
                if (g_strcmp0(name, "org.freedesktop.secrets") == 0) has = TRUE;
            g_variant_iter_free(iter);
            g_variant_unref(names);
        }
    }
    // Released last, since `bus` is only borrowed from this proxy.
    g_object_unref(service);
    return has;
}

// The line feed keeps the two parts apart: user "ab" on "c" and user "a" on "bc" would otherwise
// share the key "abc".
std::string MailPasswords::Key(const MailAccount& account) {
    return account.user + "\n" + Server(account);
}

std::optional<std::string> MailPasswords::Find(const MailAccount& account) {
    if (auto it = session_.find(Key(account)); it != session_.end()) return it->second;
    if (!StoreAvailable()) return std::nullopt;
    GError* error = nullptr;
    gchar* found = secret_password_lookup_sync(Schema(), nullptr, &error, "user", account.user.c_str(), "server",
                                               Server(account).c_str(), nullptr);
    if (error) g_error_free(error);
    if (!found) return std::nullopt;
    std::string password = found;
    secret_password_free(found);
    // Remembered so that later calls do not ask the store again; this copy is used until Keep
    // replaces it or Forget drops it.
    session_[Key(account)] = password;
    return password;
}

bool MailPasswords::Keep(const MailAccount& account, const std::string& password) {
    // Done before the store is tried, so the password serves this session even when the result is
    // false.
    session_[Key(account)] = password;
    if (!StoreAvailable()) return false;
    const std::string label = "Orvandel mail account " + account.user + " on " + Server(account);
    GError* error = nullptr;
    const gboolean stored =
        secret_password_store_sync(Schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), password.c_str(), nullptr,
                                   &error, "user", account.user.c_str(), "server", Server(account).c_str(), nullptr);
    if (error) g_error_free(error);
    return stored;
}

void MailPasswords::Forget(const MailAccount& account) {
    // The session's copy goes first, before the return for a missing store; otherwise Find would
    // hand out the refused password again.
    if (auto it = session_.find(Key(account)); it != session_.end()) {
        Wipe(it->second);
        session_.erase(it);
    }
    if (!StoreAvailable()) return;
    GError* error = nullptr;
    secret_password_clear_sync(Schema(), nullptr, &error, "user", account.user.c_str(), "server",
                               Server(account).c_str(), nullptr);
    if (error) g_error_free(error);
}

}  // namespace orvandel
