// The cmdcenter device key: the identity the console holds, the key pasted,
// saved and then tested against the service at once (never shown back, not
// even inside a failure's text), and its removal.
import { useEffect, useRef, useState } from "react";
import { errorText } from "../bridge/errors";
import type { NativeBridge } from "../bridge/nativeBridge";
import type { ApiBaseTrust, IdentityStatus } from "../bridge/replies";
import type { RuntimeId } from "../bridge/runtime";
import { resultWithout, testConnection, withoutSecret, type ConnectionResult } from "./connectionTest";
import { useStillMounted } from "../lib/mounted/useStillMounted";

const NOT_CONFIGURED: IdentityStatus = { cmdcenter: false, capabilities_read: false };
const CLEARED = "已清除本机保存的设备 Key（受管环境由启动器注入的身份不受影响）";

export interface DeviceKey {
  text: string;
  setText(text: string): void;
  /** unknown until read */
  identity: IdentityStatus | null;
  connection: ConnectionResult | null;
  testing: boolean;
  save(): Promise<void>;
  clear(): Promise<void>;
}

/** `trust` is what the gate makes of the saved base: it says whether the test asks this machine or the cloud. */
export function useDeviceKey(bridge: NativeBridge, runtime: RuntimeId, trust: ApiBaseTrust | null): DeviceKey {
  const [text, setText] = useState("");
  const [identity, setIdentity] = useState<IdentityStatus | null>(null);
  const [connection, setConnection] = useState<ConnectionResult | null>(null);
  const [testing, setTesting] = useState(false);
  const testingRef = useRef(false);
  const open = useStillMounted();

  useEffect(() => {
    bridge
      .identity_status()
      .then((status) => {
        if (open.current) setIdentity(status);
      })
      .catch(() => {
        if (open.current) setIdentity(NOT_CONFIGURED);
      });
  }, [bridge, open]);

  const saveAndTest = async (key: string) => {
    let status: IdentityStatus;
    try {
      status = await bridge.identity_set_key("cmdcenter", key);
    } catch (err) {
      if (open.current) setConnection({ ok: false, text: withoutSecret(`保存失败：${errorText(err).slice(0, 100)}`, key) });
      return;
    }
    if (!open.current) return;
    setIdentity(status);
    setText("");
    const result = await testConnection(bridge, runtime, trust?.local ? "local" : "cloud");
    if (open.current) setConnection(resultWithout(result, key));
  };

  const save = async () => {
    const key = text.trim();
    if (key === "" || testingRef.current) return;
    testingRef.current = true;
    setTesting(true);
    setConnection(null);
    try {
      await saveAndTest(key);
    } finally {
      testingRef.current = false;
      if (open.current) setTesting(false);
    }
  };

  const clear = async () => {
    try {
      const status = await bridge.identity_clear_key("cmdcenter");
      if (!open.current) return;
      setIdentity(status);
      setConnection({ ok: true, text: CLEARED });
    } catch (err) {
      if (open.current) setConnection({ ok: false, text: `清除失败：${errorText(err).slice(0, 80)}` });
    }
  };

  return { text, setText, identity, connection, testing, save, clear };
}
