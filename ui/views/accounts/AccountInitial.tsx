/** The square with the first character of an account's display name, upper-cased. */
export function AccountInitial({ name }: { name: string }) {
  return (
    <span class="account-initial" aria-hidden="true">
      {name.charAt(0).toUpperCase()}
    </span>
  );
}
