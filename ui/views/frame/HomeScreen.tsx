import { ConnectedAccountsTable } from "../accounts/ConnectedAccountsTable.tsx";
import { RedditPanel } from "../accounts/RedditPanel.tsx";
import { ScheduleList } from "../editor/ScheduleList.tsx";
import { WorkPanel } from "../run-display/WorkPanel.tsx";

/** Home: the connected accounts, the Reddit panel and the scheduled cleanups, with the work panel beside them. */
export function HomeScreen() {
  return (
    <div class="home-layout">
      <h1 class="visually-hidden">Home</h1>
      <div class="main-column">
        <ConnectedAccountsTable />
        <RedditPanel />
        <ScheduleList />
      </div>
      <aside class="rail home-rail" aria-label="Run progress">
        <WorkPanel />
      </aside>
    </div>
  );
}
