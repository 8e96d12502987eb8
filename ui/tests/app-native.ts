// The native side as a mounted application context meets it: the window toggles it sends, launch
// at login and the settings file, all answering quietly. A test adds or overrides commands.
import { installFakeBridge, type FakeBridge, type FakeHandler } from "@/shell/fake-bridge";

export const APP_NATIVE_COMMANDS: Record<string, FakeHandler> = {
  set_app_icon_visibility: () => null,
  set_always_on_top: () => null,
  "plugin:autostart|enable": () => null,
  "plugin:autostart|disable": () => null,
  secure_storage_get: () => ({ service_key: null, instance_id: null, selected_drobel_model: null }),
};

export function installAppNative(extra: Record<string, FakeHandler> = {}): FakeBridge {
  return installFakeBridge({ ...APP_NATIVE_COMMANDS, ...extra });
}
