// The sign-in dialog and the account button of the menu bar: the button shows the signed-in
// e-mail or "登录 / 注册" and opens the dialog, which signs in with e-mail and password or out.
import { t } from '../i18n/i18n';
import { el } from '../widgets/dom';
import { ModalFrame } from '../widgets/modal';
import { AUTH_CHANGED, getCurrentUser, restoreSignIn, signIn, signOut } from './account';

export class AuthDialog {
  private readonly frame: ModalFrame;
  private readonly email: HTMLInputElement;
  private readonly password: HTMLInputElement;
  private readonly status: HTMLElement;
  private readonly signedIn: HTMLElement;
  private readonly form: HTMLElement;

  constructor() {
    this.frame = new ModalFrame('账户', 'auth-dialog');
    this.form = el('div');
    this.email = el('input', 'property-input');
    this.email.type = 'email';
    this.email.placeholder = t('电子邮件');
    this.email.dataset.testid = 'auth-email';
    this.password = el('input', 'property-input');
    this.password.type = 'password';
    this.password.placeholder = t('密码');
    this.password.dataset.testid = 'auth-password';
    this.form.append(this.email, this.password);
    this.signedIn = el('div', 'dialog-status');
    this.status = el('div', 'dialog-status');
    this.status.dataset.testid = 'auth-status';
    this.frame.body.append(this.signedIn, this.form, this.status);
  }

  show(): void {
    this.status.textContent = '';
    this.password.value = '';
    const user = getCurrentUser();
    this.form.hidden = user !== null;
    this.signedIn.textContent = user ? t`已登录: ${user.email}` : '';
    this.frame.setButtons(user
      ? [{ label: '退出登录', testid: 'auth-sign-out', action: () => signOut() },
        { label: '关闭', testid: 'auth-close', primary: true, action: () => undefined }]
      : [{ label: '登录', testid: 'auth-sign-in', primary: true, action: () => this.submit() },
        { label: '取消', testid: 'auth-cancel', action: () => undefined }]);
    this.frame.open();
  }

  isOpen(): boolean {
    return this.frame.isOpen();
  }

  private submit(): boolean {
    const email = this.email.value.trim();
    const password = this.password.value;
    if (!email || !password) {
      this.status.textContent = t('请输入电子邮件和密码');
      return false;
    }
    this.status.textContent = t('正在登录…');
    // The password leaves the field as soon as it is sent.
    this.password.value = '';
    void signIn(email, password).then((reason) => {
      if (reason === null) this.frame.close();
      else this.status.textContent = `${t('登录失败: ')}${reason === 'network' ? t('无法连接账户服务') : reason}`;
    });
    return false;
  }

  dispose(): void {
    this.frame.dispose();
  }
}

/** Adds the account button to the container and restores the sign-in in the background. */
export function setupAccountButton(container: HTMLElement, onDispose: (fn: () => void) => void): void {
  const button = el('button', 'account-button');
  button.type = 'button';
  button.dataset.testid = 'account-button';
  const refresh = () => {
    const user = getCurrentUser();
    button.textContent = user ? user.email : t('登录 / 注册');
    button.title = button.textContent;
  };
  refresh();
  let dialog: AuthDialog | null = null;
  button.addEventListener('click', () => {
    dialog ??= new AuthDialog();
    dialog.show();
  });
  container.append(button);
  window.addEventListener(AUTH_CHANGED, refresh);
  onDispose(() => {
    window.removeEventListener(AUTH_CHANGED, refresh);
    dialog?.dispose();
    button.remove();
  });
  void restoreSignIn().catch(() => undefined);
}
