import { AccountsScreen } from "../accounts/AccountsScreen.tsx";
import { RunReport } from "../run-display/RunReport.tsx";
import { RunReportScreen } from "../run-report/RunReportScreen.tsx";
import { SavedCopiesScreen } from "../saved-copies/SavedCopiesScreen.tsx";
import { CleanUpScreen } from "./CleanUpScreen.tsx";
import { HomeScreen } from "./HomeScreen.tsx";
import { ServiceFailureNotice, ServiceNotice } from "../kit/ServiceNotice.tsx";
import { SettingsNotice } from "./SettingsNotice.tsx";
import { Sidebar } from "./Sidebar.tsx";
import { store } from "../state/store.ts";
import { TopBar } from "./TopBar.tsx";

/** The page: sidebar, top bar and the screen of the active section. */
export function Frame() {
  const view = store.activeView.value;
  return (
    <div class="app-shell">
      <Sidebar />
      <main class="content">
        <TopBar />
        <div class="screen">
          <ServiceFailureNotice />
          <SettingsNotice />
          {view !== "cleanup" && <ServiceNotice />}
          {view === "overview" && <HomeScreen />}
          {view === "accounts" && <AccountsScreen />}
          {view === "cleanup" && <CleanUpScreen />}
          {view === "archive" && <SavedCopiesScreen runReport={<RunReport />} />}
          {view === "report" && <RunReportScreen />}
        </div>
      </main>
    </div>
  );
}
