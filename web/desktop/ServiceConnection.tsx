// The 服务连接 panel: the service address and the device key.
import type { RuntimeId } from "../bridge/runtime";
import { ApiBaseField } from "./ApiBaseField";
import { DeviceKeyField } from "./DeviceKeyField";
import type { ApiBase } from "./useApiBase";
import type { DeviceKey } from "./useDeviceKey";

export function ServiceConnection({ apiBase, deviceKey, runtime }: { apiBase: ApiBase; deviceKey: DeviceKey; runtime: RuntimeId }) {
  return (
    <section className="orvd-panel orvd-conn">
      <h3>服务连接</h3>
      <ApiBaseField base={apiBase} />
      <DeviceKeyField deviceKey={deviceKey} runtime={runtime} />
      <p className="orvd-note">企业受管环境由启动器注入身份，无需手工配置；本机保存的 Key 只存本机（0600），上传的只有请求本身。</p>
    </section>
  );
}
