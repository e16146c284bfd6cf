// The service's components: the list of what the App builds and owns, declared for app.h, which
// holds each by pointer, so it need not pull in each component's own header.
#pragma once

namespace tidora::service {
namespace http {
class ApiServer;
}
namespace store {
class HistoryHandle;
}
namespace net {
class HttpClient;
}
namespace secrets {
class SecretStore;
}
namespace reddit {
class RedditAccounts;
}  // namespace reddit
namespace signin {
class SigninFlow;
}
namespace discord {
class DiscordConnector;
}
namespace browser {
class BrowserOpener;
}
namespace inventory {
class Importer;
}
namespace ledger {
class RunLedger;
}
namespace verify {
class Verifier;
}
namespace actions {
class ItemChanger;
}
}  // namespace tidora::service
