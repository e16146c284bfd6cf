// The service's components, declared for the headers that only hold or pass them by pointer (the
// App that owns them, the route table that borrows them), so those headers need not pull in each
// component's own header.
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
class RedditAccount;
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
}  // namespace tidora::service
